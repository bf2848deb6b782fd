// The chain walked first, header to header, and the payloads checked
// after: the walk is cheap, and the checks, which read every payload byte,
// can then be cut into equal shares of the payloads laid end to end, one
// thread a share. The hash of a payload taken in pieces at their offsets
// and XORed is its hash, so a share may begin or end inside a payload.
#include "format/verify.h"

#include "base/entries.h"
#include "base/memory.h"
#include "format/blocks.h"

namespace {

// With the shares taken in turn, eight threads check 200 MiB here in 4.3 ms
// against 7.0 on four (a plain read on four: 7.1); more buy little.
constexpr int32_t MOST_THREADS = 8;
// A thread costs tens of microseconds to start; below some megabytes a
// share is read faster than that.
constexpr int32_t DEFAULT_SHARE_BYTES = 8 << 20;

int32_t thread_limit = 0;
int32_t share_minimum = DEFAULT_SHARE_BYTES;

// One thread's part: payload bytes [from, to) of the payloads end to end.
// `first` is the first block reaching past `from`, its payload beginning
// at `first_at`. A payload that begins inside the share is the share's
// own and its piece goes straight to `hashes`; the piece of one begun
// before goes to `head`, which the caller adds once every share is done.
struct Share {
  const uint8_t* const* table;
  int32_t count;
  uint64_t* hashes;
  int64_t from;
  int64_t to;
  int32_t first;
  int64_t first_at;
  uint64_t head;
};

// The shares, more than the threads, taken in turn by whichever thread is
// free: a thread that starts late takes fewer, and none waits on another.
constexpr int32_t SHARES_PER_THREAD = 4;
struct Work {
  Share* shares;
  int32_t count;
  int32_t next;
  int32_t finished;
};

void hash_share(Share* s) {
  int64_t at = s->first_at;
  for (int32_t b = s->first; b < s->count && at < s->to; ++b) {
    int64_t length = block_length(s->table[b]);
    int64_t lo = at > s->from ? at : s->from;
    int64_t hi = at + length < s->to ? at + length : s->to;
    const uint8_t* payload = s->table[b] + BLOCK_HEADER_SIZE;
    uint64_t h = payload_hash_add(0, payload + (lo - at), int32_t(hi - lo), int32_t(lo - at));
    // A large package's payloads are mostly read again, if ever, from the
    // cache or by the Java side: the checked pages need not stay resident.
    release_mapped_bytes(payload + (lo - at), hi - lo);
    if (at < s->from) {
      s->head = h;
    } else {
      s->hashes[b] = h;
    }
    at += length;
  }
}

void take_shares(Work* work) {
  for (int32_t k; (k = __atomic_fetch_add(&work->next, 1, __ATOMIC_RELAXED)) < work->count;) {
    hash_share(&work->shares[k]);
  }
  __atomic_fetch_add(&work->finished, 1, __ATOMIC_RELEASE);
}

uint32_t HULL_STDCALL run_shares(void* work) {
  take_shares(static_cast<Work*>(work));
  return 0;
}

int64_t payload_total(const uint8_t* const* table, int32_t count) {
  int64_t total = 0;
  for (int32_t b = 0; b < count; ++b) total += block_length(table[b]);
  return total;
}

int32_t thread_count(int64_t total) {
  int32_t most = thread_limit > 0 ? thread_limit : processor_count();
  if (most > MOST_THREADS) most = MOST_THREADS;
  int64_t by_size = total / share_minimum;
  return by_size < most ? (by_size < 1 ? 1 : int32_t(by_size)) : most;
}

// Equal shares, each told where its first block lies.
void plan_shares(const uint8_t* const* table, int32_t count, int64_t total, uint64_t* hashes, Share* shares,
                 int32_t threads) {
  int32_t b = 0;
  int64_t at = 0;
  for (int32_t t = 0; t < threads; ++t) {
    Share& s = shares[t];
    s = Share{table, count, hashes, total * t / threads, total * (t + 1) / threads, 0, 0, 0};
    while (b < count && at + block_length(table[b]) <= s.from) at += block_length(table[b++]);
    s.first = b;
    s.first_at = at;
  }
}

// The shares on `threads` threads, this one among them; a thread that
// cannot be started leaves its part to the others.
void hash_shares(Share* shares, int32_t count, int32_t threads) {
  Work work = {shares, count, 0, 0};
  int32_t started = 1;
  for (int32_t t = 1; t < threads; ++t) {
    if (start_thread(run_shares, &work) != nullptr) ++started;
  }
  take_shares(&work);
  while (__atomic_load_n(&work.finished, __ATOMIC_ACQUIRE) < started) sleep_ms(0);
}

// The first damaged block in file order decides, as in the scan.
int32_t check_in_order(const uint8_t* const* table, int32_t count, const uint64_t* hashes) {
  for (int32_t b = 0; b < count; ++b) {
    if (!payload_intact(table[b], hashes[b])) return -DAMAGED_BLOCK;
  }
  return 0;
}

int32_t verify_payloads(const uint8_t* const* table, int32_t count) {
  int64_t total = payload_total(table, count);
  int32_t threads = thread_count(total);
  if (threads <= 1) {
    for (int32_t b = 0; b < count; ++b) {
      if (!payload_intact(table[b], payload_hash(table[b] + BLOCK_HEADER_SIZE, block_length(table[b]))))
        return -DAMAGED_BLOCK;
    }
    return 0;
  }
  uint64_t* hashes = static_cast<uint64_t*>(tracked_alloc(count * int32_t(sizeof(uint64_t))));
  Share shares[MOST_THREADS * SHARES_PER_THREAD];
  int32_t pieces = threads * SHARES_PER_THREAD;
  plan_shares(table, count, total, hashes, shares, pieces);
  hash_shares(shares, pieces, threads);
  for (int32_t t = 0; t < pieces; ++t) {
    if (shares[t].from > shares[t].first_at) hashes[shares[t].first] ^= shares[t].head;
  }
  int32_t result = check_in_order(table, count, hashes);
  tracked_free(hashes, __LINE__);
  return result;
}

// More blocks than the table holds is a refusal anyway; the scan from
// block to block then gives the outcome without a table.
int32_t scan_in_turn(const uint8_t* base, int32_t size, int32_t* found) {
  *found = 0;
  for (int32_t pos = scan_blocks(base, 0, size); pos != 0;) {
    if (pos < 0) return pos;
    *found += 1;
    pos = scan_blocks(base, pos + block_length(base + pos) + BLOCK_HEADER_SIZE, size);
  }
  return 0;
}

}  // namespace

int32_t collect_chain(const uint8_t* base, int32_t size, const uint8_t** table, int32_t capacity,
                      int32_t* found) {
  *found = 0;
  // A valid header's payload lies inside the file, so this cannot wrap.
  for (int32_t pos = find_header(base, 0, size); pos != 0;
       pos = find_header(base, pos + block_length(base + pos) + BLOCK_HEADER_SIZE, size)) {
    if (*found == capacity) return scan_in_turn(base, size, found);
    table[(*found)++] = base + pos;
  }
  return verify_payloads(table, *found);
}

void limit_verify_threads(int32_t most, int32_t share_bytes) {
  thread_limit = most;
  share_minimum = share_bytes > 0 ? share_bytes : DEFAULT_SHARE_BYTES;
}
