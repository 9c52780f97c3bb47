#include "engine/query/key_merge.h"

#include <algorithm>
#include <utility>

#include "engine/query/length_prefix.h"

namespace kestrova::query {
namespace {

Error BrokenRun() {
  return InternalError(
      "作業用ファイルに書いた並べ替えの区切りが壊れています。");
}

// One spilled run being merged: its records in key order.
struct RunCursor {
  RunCursor(SpillFile* file, uint64_t begin, uint64_t end, uint32_t count,
            size_t buffer_size)
      : reader(file, begin, end, buffer_size), left(count) {}

  // Reads the next record; false when the run has none left.
  Result<bool> Next() {
    if (left == 0) {
      if (!reader.at_end()) return BrokenRun();
      return false;
    }
    --left;
    size_t length = 0;
    for (int shift = 0;; shift += 7) {
      if (shift > 28) return BrokenRun();
      KESTROVA_ASSIGN_OR_RETURN(uint8_t byte, reader.ReadByte());
      length |= size_t{byte & 0x7Fu} << shift;
      if ((byte & 0x80) == 0) break;
    }
    KESTROVA_RETURN_IF_ERROR(reader.Read(length, &key));
    prefix = KeyPrefix(key);
    KESTROVA_RETURN_IF_ERROR(reader.Read(4, &id_bytes));
    id = 0;
    for (int i = 3; i >= 0; --i)
      id = id << 8 | static_cast<uint8_t>(id_bytes[static_cast<size_t>(i)]);
    return true;
  }

  SpillReader reader;
  uint32_t left;
  std::string key;
  uint64_t prefix = 0;  // KeyPrefix(key)
  std::string id_bytes;
  uint32_t id = 0;
};

}  // namespace

void AppendRunRecord(std::string_view key, uint32_t id, std::string* out) {
  AppendLength(key.size(), out);
  out->append(key);
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<char>(id >> (8 * i)));
}

Result<uint32_t> MergeRuns(SpillFile* file, const std::vector<SpilledRun>& runs,
                           size_t buffer_bytes, std::vector<uint32_t>* ranks) {
  // The runs share the budget for their read buffers.
  const size_t buffer_size =
      std::max<size_t>(4096, buffer_bytes / std::max<size_t>(runs.size(), 1));
  std::vector<RunCursor> cursors;
  cursors.reserve(runs.size());
  std::vector<size_t> heap;  // of cursors, the least key on top
  auto greater = [&cursors](size_t a, size_t b) {
    if (cursors[a].prefix != cursors[b].prefix)
      return cursors[a].prefix > cursors[b].prefix;
    const int c = cursors[a].key.compare(cursors[b].key);
    return c != 0 ? c > 0 : a > b;
  };
  for (const SpilledRun& run : runs) {
    if (run.ranks_at + size_t{run.values} >= ranks->size())
      return InternalError("並べ替えの順位の置き場が足りません。");
    cursors.emplace_back(file, run.begin, run.end, run.values, buffer_size);
    KESTROVA_ASSIGN_OR_RETURN(bool more, cursors.back().Next());
    if (more) heap.push_back(cursors.size() - 1);
  }
  std::make_heap(heap.begin(), heap.end(), greater);
  std::string last_key;
  uint64_t last_prefix = 0;
  uint32_t rank = 0;
  while (!heap.empty()) {
    std::pop_heap(heap.begin(), heap.end(), greater);
    const size_t c = heap.back();
    RunCursor& cursor = cursors[c];
    // Keys of other prefixes differ without a look at their bytes. A new
    // key changes places with the last one rather than being copied: the
    // cursor, out of the heap, reads its next key over it.
    if (rank == 0 || cursor.prefix != last_prefix || cursor.key != last_key) {
      ++rank;
      last_key.swap(cursor.key);
      last_prefix = cursor.prefix;
    }
    // The ranks land all over the array (the ids of a run are in the
    // order first met, the keys in sorted order): the write is not made to
    // wait on a read of what it overwrites. An id met twice leaves another
    // of its run without a rank, which the check after the merge finds.
    const SpilledRun& run = runs[c];
    if (cursor.id == 0 || cursor.id > run.values) return BrokenRun();
    (*ranks)[run.ranks_at + cursor.id] = rank;
    KESTROVA_ASSIGN_OR_RETURN(bool more, cursor.Next());
    if (more) {
      std::push_heap(heap.begin(), heap.end(), greater);
    } else {
      heap.pop_back();
    }
  }
  // Each run gave as many records as it has values (RunCursor), each a
  // rank of at least 1: one left at 0 means an id met twice.
  for (const SpilledRun& run : runs) {
    for (size_t id = 1; id <= run.values; ++id) {
      if ((*ranks)[run.ranks_at + id] == 0) return BrokenRun();
    }
  }
  return rank + 1;
}

}  // namespace kestrova::query
