// The block types, by the letter a header stores at offset 15. A block of
// any other letter is checked and counted, and otherwise ignored.
#pragma once

enum BlockType : char {
  BLOCK_SETTINGS = 'V',   // the launch settings text; the first one counts
  BLOCK_FILE = 'F',       // a record written into the run directory
  BLOCK_INSTALLER = 'J',  // a record: the Java runtime installer, written like a file
  BLOCK_CLASS = 'B',      // a record: a class, defined in the VM from memory
  BLOCK_RESOURCE = 'b',   // a record: a class like BLOCK_CLASS, or a resource for the Java side
  BLOCK_DATA = 'Z',       // bytes the launcher never reads, stored plain; the Java side gets its offset
  BLOCK_JAR = 'C',        // a record stored plain: a jar whole, written into the user's cache
  BLOCK_RUNTIME = 'R',    // a record stored plain: a file of a carried runtime image (below)
  BLOCK_APP = 'A',        // a record stored plain: a file of the application's directory, as R
};

// A BLOCK_RUNTIME record's name is the file's path in the image
// ("lib/server/libjvm.so"), its data a flags byte (RUNTIME_PROGRAM: the
// file is a program) and then the file's bytes.
constexpr unsigned char RUNTIME_PROGRAM = 1;
// A BLOCK_APP record is read the same way; TREE_LINK marks a symbolic link
// whose bytes are its target, a relative path that stays inside the tree.
constexpr unsigned char TREE_LINK = 2;

// The types whose payload is a record (name and data).
inline bool is_record_block(char type) {
  return type == BLOCK_FILE || type == BLOCK_INSTALLER || type == BLOCK_CLASS || type == BLOCK_RESOURCE;
}

// The records that become files in the run directory.
inline bool is_file_block(char type) { return type == BLOCK_FILE || type == BLOCK_INSTALLER; }

// The records that go into the VM: classes, and resources for the Java side.
inline bool is_class_block(char type) { return type == BLOCK_CLASS || type == BLOCK_RESOURCE; }
