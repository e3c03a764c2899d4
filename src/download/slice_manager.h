#pragma once
// The plan of one download: its slices, the temporary file they write into
// (target + ".rangedl") and the index file (target + ".dlindex") from which
// a later job resumes.
#include <curl/curl.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "download/download_options.h"

namespace rangedl {

class Slice;
class StreamDigest;
class TargetFile;

inline constexpr char kIndexHeader[] = "RANGEDL:SLICED-DOWNLOADS(2.0)";
inline constexpr size_t kIndexHeaderSize = sizeof(kIndexHeader) - 1;  // 29

struct SliceRange {
  int32_t index;
  int64_t begin;
  int64_t end;  // -1: open-ended
  int64_t capacity;
  bool operator==(const SliceRange&) const = default;
};

// The files a job keeps beside its target until the file is finished: the
// temporary file and the index.
std::string temp_file_path(const std::string& target_file_path);
std::string index_file_path(const std::string& target_file_path);

// The fresh plan for a file of `file_size` bytes (-1: unknown).
std::vector<SliceRange> plan_slice_ranges(int64_t file_size, bool accept_ranges, int32_t slice_policy,
                                          int64_t slice_policy_value);

// True when the slices tile the file exactly: inside it, without overlap or
// gap, each with a capacity that fits its range (or one open-ended slice
// from 0 for a file served without ranges).
bool slices_cover_file(std::vector<SliceRange> slices, int64_t file_size);

class SliceManager : public std::enable_shared_from_this<SliceManager> {
 public:
  SliceManager(DownloadOptions* options, std::string redirect_url);
  virtual ~SliceManager();
  SliceManager(const SliceManager&) = delete;
  SliceManager& operator=(const SliceManager&) = delete;

  Result load_exist_slice(int64_t file_size, const std::string& content_md5);
  Result make_slices(bool accept_ranges);
  Result check_integrity(bool with_hash);
  Result finish(bool with_hash, CURLM* multi);
  bool flush_all_slices();
  bool flush_index_file();
  bool remove_index_file();
  // The bytes the plan holds now (the progress count): those of every
  // slice, or only the stream's once a transfer has taken the whole file as
  // the file's one stream (the other slices' bytes are about to be dropped).
  int64_t total_downloaded() const;
  // Every byte received in this job, those dropped since included: grows
  // as the transfers receive, whatever the plan drops (the speed count).
  int64_t received_total() const;
  // Bytes a slice forgot (Slice::discard and the like). Any thread.
  void note_dropped(int64_t bytes) { dropped_ += bytes; }
  void dump_slice_status();
  // Drops the slices and the temp file (they refer back to this manager).
  void clear();

  // Starts digesting the temporary file while it is written, when the
  // options ask for it. Job thread.
  void start_stream_digest();
  // After bytes reached the temporary file: hands the digest what is now
  // final from the first byte on. Job thread.
  void note_written();
  // The MD5 of the file that finish() moved onto the target, when it was
  // digested while written; empty otherwise.
  const std::string& streamed_md5() const { return streamed_md5_; }

  // What the server's answers to ranged requests showed in this job
  // (Slice::accept_response, job thread). A 206 from the asked offset:
  // ranges honoured. Anything else for a range: the server ignores ranges;
  // `whole_file` is a transfer that got the whole file from its first byte,
  // and the result tells whether it may go on as the file's one stream (the
  // first such transfer may).
  void note_ranges_honoured() { ranges_honoured_ = true; }
  bool ranges_honoured() const { return ranges_honoured_; }
  bool note_ranges_ignored(Slice* whole_file);
  bool ranges_ignored() const { return ranges_ignored_; }
  // Once the server ignores ranges: the plan becomes one open-ended slice,
  // either the transfer that has the whole file or a new slice from byte 0,
  // and every other transfer ends without its data. Job thread, outside
  // libcurl's callbacks.
  void use_single_stream(CURLM* multi);
  bool single_stream() const { return single_stream_; }

  // The job thread's list. Other threads read the slices only through
  // total_downloaded().
  std::vector<std::shared_ptr<Slice>>& slices() { return slices_; }
  int64_t file_size() const { return file_size_; }
  void set_file_size(int64_t size) { file_size_ = size; }
  const std::string& content_md5() const { return content_md5_; }
  void set_content_md5(const std::string& md5) { content_md5_ = md5; }
  const std::string& redirect_url() const { return redirect_url_; }
  const std::string& index_path() const { return index_path_; }
  std::string temp_path() const;
  const std::shared_ptr<TargetFile>& temp_file() const { return temp_file_; }
  DownloadOptions* options() const { return options_; }

  // Cache buffers for the slices, kept between one slice's release and the
  // next one's start: a fresh buffer of megabytes takes a page fault for
  // every 4 KiB on first touch, which costs more under Wine than the copy
  // itself. Job thread only. take_cache gives at least `size` bytes and
  // their real size in `allocated`; nullptr when memory runs out.
  char* take_cache(int64_t size, int64_t& allocated);
  void give_back_cache(char* buffer, int64_t allocated);

 private:
  struct SpareCache {
    char* buffer;
    int64_t size;
  };
  void free_spare_caches();
  // The end of the bytes written without a gap from the first byte on.
  int64_t complete_prefix() const;

  std::string redirect_url_;
  int64_t file_size_ = 0;
  std::string content_md5_;
  std::string index_path_;
  std::vector<std::shared_ptr<Slice>> slices_;
  // Guards changes of the list against total_downloaded() on the progress
  // and speed threads.
  mutable std::mutex slices_mutex_;
  bool ranges_honoured_ = false;
  bool ranges_ignored_ = false;
  bool single_stream_ = false;
  // The transfer that took the whole file as the one stream; read by
  // total_downloaded() on the progress thread.
  std::atomic<Slice*> whole_file_slice_{nullptr};
  std::atomic<int64_t> dropped_{0};
  std::shared_ptr<TargetFile> temp_file_;
  DownloadOptions* options_;
  std::vector<SpareCache> spare_caches_;
  std::unique_ptr<StreamDigest> stream_digest_;
  std::string streamed_md5_;
};

}  // namespace rangedl
