// A JVM library of the other bitness than the tree's launcher, for the
// runtime search's tests: the launcher must name it and never load it.
// Were it ever loaded and called, the VM it "creates" fails loudly.
extern "C" __declspec(dllexport) int JNI_CreateJavaVM(void**, void**, void*) { return -71; }
