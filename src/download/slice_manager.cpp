/*
 * Plans a ranged download and keeps its state on disk, so that a later job can resume it. A job's
 * slices come either from load_exist_slice(), which accepts an old index only after checking it
 * against the current file, or from make_slices(), which creates a new temporary file and plan.
 * While slices receive, note_written() passes the gap-free start of the file to the optional
 * digest and flush_index_file() records progress. If the server ignores ranges,
 * use_single_stream() collapses the plan into one open-ended slice. finish() releases the
 * transfers, checks the result, renames the temporary file onto the target and only then deletes
 * the index.
 */
#include "download/slice_manager.h"

#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <string>

#include "download/content_hash.h"
#include "download/file_util.h"
#include "download/slice.h"
#include "download/stream_digest.h"
#include "download/target_file.h"
#include "download/verbose.h"

namespace rangedl {

namespace {

// Folds only A to Z, independent of locale, which is enough for hex digests: "AB12" equals "ab12".
bool EqualsIgnoreAsciiCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// Paths compare as Windows does: after normalising, without regard to case.
bool SamePath(const std::string& a, const std::string& b) {
  const std::string full_a = normalize_target_path(a);
  const std::string full_b = normalize_target_path(b);
  // A path that normalises to nothing matches no path, so two unusable paths do not count as the
  // same file.
  if (full_a.empty() || full_b.empty()) return false;
  const std::wstring wa = utf8_to_unicode(full_a), wb = utf8_to_unicode(full_b);
  return ::CompareStringOrdinal(wa.c_str(), static_cast<int>(wa.size()), wb.c_str(), static_cast<int>(wb.size()),
                                TRUE) == CSTR_EQUAL;
}

// A JSON string whose bytes are the text's own: only the quotation mark, the
// backslash and the control characters are escaped; every other byte,
// invalid UTF-8 included, is copied unchanged (a server's header or a
// redirect URL may hold any byte, and the index must give it back as it was).
void AppendJsonString(std::string& out, const std::string& text) {
  static const char kHex[] = "0123456789abcdef";
  out += '"';
  for (const char ch : text) {
    const auto byte = static_cast<unsigned char>(ch);
    switch (byte) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case 8: out += "\\b"; break;
      case 9: out += "\\t"; break;
      case 10: out += "\\n"; break;
      case 12: out += "\\f"; break;
      case 13: out += "\\r"; break;
      default:
        if (byte < 0x20) {
          out += "\\u00";
          out += kHex[byte >> 4];
          out += kHex[byte & 15];
        } else {
          out += ch;
        }
    }
  }
  out += '"';
}

// The JSON reader takes only valid UTF-8, while the index holds the bytes
// of its strings as they were. Every byte from 0x80 up inside a string is
// handed to the reader as the character of that number (\u0080 to \u00ff),
// and RawBytes turns such characters back into their bytes. The index
// writer never escapes a character from 0x80 up, so nothing else reads back
// differently.
std::string EscapeHighBytesInStrings(const std::string& text) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  bool in_string = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (!in_string) {
      if (byte == '"') in_string = true;
      out += text[i];
    } else if (byte == '\\' && i + 1 < text.size()) {
      out += text[i];
      out += text[++i];
    } else if (byte == '"') {
      in_string = false;
      out += text[i];
    } else if (byte >= 0x80) {
      out += "\\u00";
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    } else {
      out += text[i];
    }
  }
  return out;
}

// UTF-8 from the reader back to the index's bytes: characters up to U+00FF
// become one byte each; any other character keeps its UTF-8 form.
std::string RawBytes(const std::string& utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size(); ++i) {
    const auto byte = static_cast<unsigned char>(utf8[i]);
    if ((byte == 0xC2 || byte == 0xC3) && i + 1 < utf8.size()) {
      const auto next = static_cast<unsigned char>(utf8[i + 1]);
      out += static_cast<char>(((byte & 0x03) << 6) | (next & 0x3F));
      ++i;
    } else {
      out += utf8[i];
    }
  }
  return out;
}

}  // namespace

std::string temp_file_path(const std::string& target_file_path) { return target_file_path + ".rangedl"; }

std::string index_file_path(const std::string& target_file_path) { return target_file_path + ".dlindex"; }

// Splits the file into closed, inclusive ranges numbered from 1, or returns one open-ended slice
// numbered 0 when the size is unknown or ranges are not accepted. An empty plan means that the
// policy gives no usable slice size, which includes a file of 0 bytes under AUTO.
std::vector<SliceRange> plan_slice_ranges(int64_t file_size, bool accept_ranges, int32_t slice_policy,
                                          int64_t slice_policy_value) {
  std::vector<SliceRange> plan;
  if (file_size == -1 || !accept_ranges) {
    plan.push_back({0, 0, -1, 0});
    return plan;
  }
  int64_t slice_size = 0;
  switch (slice_policy) {
    case AUTO:
      // Up to 15 MiB the file stays in one slice; above that, slices are 10 MiB and the last takes
      // what is left. A file of 25000000 bytes gives 0-10485759, 10485760-20971519 and
      // 20971520-24999999.
      slice_size = static_cast<float>(file_size) <= 15728640.0f ? file_size : 10485760;
      break;
    case FIXED_SIZE:
      slice_size = slice_policy_value;
      break;
    case FIXED_NUM:
      if (slice_policy_value < 1) return plan;
      // The division rounds down, so more slices than bytes gives size 0 and an empty plan: 5
      // bytes in 10 slices is 5 / 10 = 0.
      slice_size = file_size / slice_policy_value;
      break;
    default:
      break;
  }
  if (slice_size <= 0) return plan;
  int64_t begin = 0;
  for (int32_t index = 1;; ++index) {
    int64_t end = std::min(file_size, begin + slice_size) - 1;
    // The last slice takes the remainder of the division, or an extra slice would follow. 10 bytes
    // in 3 slices have slice size 3 and become 0-2, 3-5 and 6-9.
    if (slice_policy == FIXED_NUM && index == slice_policy_value) end = file_size - 1;
    plan.push_back({index, begin, end, 0});
    if (end >= file_size - 1) break;
    begin = end + 1;
  }
  return plan;
}

// Takes the list by value because it sorts it, so the caller's order is kept. For 100 bytes, 0-49
// and 50-99 pass, while 0-49 and 60-99 fail because the second should begin at 50. An open-ended
// slice passes only alone: among others its end of -1 lies before its begin.
bool slices_cover_file(std::vector<SliceRange> slices, int64_t file_size) {
  if (slices.empty()) return false;
  if (slices.size() == 1 && slices[0].end == -1) {
    const SliceRange& s = slices[0];
    return s.begin == 0 && s.capacity >= 0 && (file_size == -1 || s.capacity <= file_size);
  }
  if (file_size <= 0) return false;
  std::sort(slices.begin(), slices.end(), [](const SliceRange& a, const SliceRange& b) { return a.begin < b.begin; });
  int64_t next = 0;
  for (const SliceRange& s : slices) {
    if (s.begin != next || s.end < s.begin || s.end >= file_size) return false;
    if (s.capacity < 0 || s.capacity > s.end - s.begin + 1) return false;
    next = s.end + 1;
  }
  return next == file_size;
}

// The options are held by raw pointer and not owned, so they must outlive the manager. The index
// path is fixed here, whereas temp_path() is worked out from the options at each call; without
// options the index path stays empty, and writing or removing the index returns false.
SliceManager::SliceManager(DownloadOptions* options, std::string redirect_url)
    : redirect_url_(std::move(redirect_url)), options_(options) {
  if (options_) index_path_ = index_file_path(options_->target_file_path);
}

// Slices hold a shared_ptr to this manager, and the manager holds them in its list. That cycle has
// to be broken, as clear() does, before this destructor can run.
SliceManager::~SliceManager() {
  stream_digest_.reset();
  free_spare_caches();
}

std::string SliceManager::temp_path() const { return options_ ? temp_file_path(options_->target_file_path) : ""; }

void SliceManager::clear() {
  stream_digest_.reset();
  {
    std::lock_guard<std::mutex> lock(slices_mutex_);
    slices_.clear();
  }
  // This raw pointer does not keep its slice alive, so it must not outlast the list that does.
  whole_file_slice_ = nullptr;
  temp_file_.reset();
  // Spares go last, after the slices, which hand their buffers back to this list.
  free_spare_caches();
}

// Takes the first spare that is large enough, not the closest fit, and reports its full size. The
// caller owns the buffer until it returns it through give_back_cache() with that same size; a
// smaller number would hide usable room, a larger one would let a later slice write past the end.
char* SliceManager::take_cache(int64_t size, int64_t& allocated) {
  allocated = 0;
  if (size <= 0) return nullptr;
  for (auto it = spare_caches_.begin(); it != spare_caches_.end(); ++it) {
    if (it->size >= size) {
      char* buffer = it->buffer;
      allocated = it->size;
      spare_caches_.erase(it);
      return buffer;
    }
  }
  // Every spare is too small for this share: drop them rather than let the
  // kept memory grow past what the running slices use.
  free_spare_caches();
  char* buffer = static_cast<char*>(std::malloc(static_cast<size_t>(size)));
  if (buffer) allocated = size;
  return buffer;
}

void SliceManager::give_back_cache(char* buffer, int64_t allocated) {
  if (!buffer) return;
  spare_caches_.push_back({buffer, allocated});
}

void SliceManager::free_spare_caches() {
  for (const SpareCache& spare : spare_caches_) std::free(spare.buffer);
  spare_caches_.clear();
}

// Rebuilds the plan from the index file. The checks run from the index's own contents to the
// temporary file itself, and the manager takes over the slices, file, size and MD5 only after the
// last one passes. The result code tells which check refused. The manager must already be owned by
// a shared_ptr, since the slices get shared_from_this().
Result SliceManager::load_exist_slice(int64_t file_size, const std::string& content_md5) {
  const VerboseCallback& verbose = options_->verbose_callback;
  FILE* file = open_file(index_path_, "rb");
  if (!file) return OPEN_INDEX_FILE_FAILED;
  std::string content;
  _fseeki64(file, 0, SEEK_END);
  const int64_t length = _ftelli64(file);
  _fseeki64(file, 0, SEEK_SET);
  if (length > 0) {
    content.assign(static_cast<size_t>(length), '\0');
    // Shrinks the text to the bytes really read, so a short read leaves no zero padding behind.
    content.resize(std::fread(content.data(), 1, content.size(), file));
  }
  std::fclose(file);
  if (content.size() < kIndexHeaderSize || content.compare(0, kIndexHeaderSize, kIndexHeader) != 0)
    return INVALID_INDEX_FORMAT;

  int64_t update_time = 0, recorded_size = 0;
  std::string recorded_md5, recorded_redirect, recorded_temp, recorded_url;
  std::vector<SliceRange> recorded_slices;
  try {
    std::string text = content.substr(kIndexHeaderSize);
    // The JSON ends at the first zero byte, if there is one; without one, find() gives npos and
    // the whole text is kept.
    text = text.substr(0, text.find('\0'));
    const nlohmann::json root = nlohmann::json::parse(EscapeHighBytesInStrings(text));
    if (!root.is_object()) throw std::runtime_error("the index is not a JSON object");
    update_time = root.at("update_time").get<int64_t>();
    recorded_size = root.at("file_size").get<int64_t>();
    recorded_md5 = RawBytes(root.at("content_md5").get<std::string>());
    recorded_temp = RawBytes(root.at("target_tmp_file_path").get<std::string>());
    recorded_url = RawBytes(root.at("url").get<std::string>());
    recorded_redirect = RawBytes(root.at("redirect_url").get<std::string>());
    if (root.contains("slices")) {
      for (const auto& item : root.at("slices")) {
        recorded_slices.push_back({item.at("index").get<int32_t>(), item.at("begin").get<int64_t>(),
                                   item.at("end").get<int64_t>(), item.at("capacity").get<int64_t>()});
      }
    }
  } catch (const std::exception& e) {
    output_verbose(verbose, "Load exist slice exception: %s.", e.what());
    slices_.clear();
    return INVALID_INDEX_FORMAT;
  }

  // A negative limit turns expiry off. With a limit of 3600, an index written 3600 seconds ago is
  // still used and one written 3601 seconds ago is not.
  if (options_->tmp_file_expired_time >= 0 &&
      static_cast<int64_t>(std::time(nullptr)) - update_time > options_->tmp_file_expired_time)
    return TMP_FILE_EXPIRED;
  if (recorded_size != file_size) {
    output_verbose(verbose, "File size has changed, tmp file expired: %lld -> %lld.",
                   static_cast<long long>(recorded_size), static_cast<long long>(file_size));
    return TMP_FILE_EXPIRED;
  }
  if (options_->content_md5_enabled && !EqualsIgnoreAsciiCase(recorded_md5, content_md5)) {
    output_verbose(verbose, "Content md5 has changed, tmp file expired: %s -> %s.", recorded_md5.c_str(),
                   content_md5.c_str());
    return TMP_FILE_EXPIRED;
  }
  if (recorded_temp.empty()) return TMP_FILE_CANNOT_RW;
  // The temp file is later moved onto the target, possibly by an elevated
  // process: an index planted next to the target must not name any other file.
  if (!SamePath(recorded_temp, temp_path())) {
    output_verbose(verbose, "Index names a foreign temp file: %s.", recorded_temp.c_str());
    return TMP_FILE_CANNOT_RW;
  }
  // Mode 6 asks for both read and write access.
  if (_waccess(utf8_to_unicode(recorded_temp).c_str(), 6) != 0) return TMP_FILE_CANNOT_RW;
  // The capacities decide where each transfer continues and the ranges where it writes, so a plan
  // with a gap, an overlap or too large a capacity is refused before any slice is built from it.
  if (!slices_cover_file(recorded_slices, file_size)) {
    output_verbose(verbose, "Index slices do not cover the file.");
    return INVALID_INDEX_FORMAT;
  }

  auto temp = std::make_shared<TargetFile>(recorded_temp);
  if (!temp->open()) return OPEN_TMP_FILE_FAILED;
  if (temp->file_size() != file_size) return TMP_FILE_SIZE_ERROR;
  if (recorded_url != options_->url) return URL_DIFFERENT;
  if (options_->redirected_url_check && recorded_redirect != redirect_url_) return REDIRECT_URL_DIFFERENT;
  if (options_->url.empty()) options_->url = recorded_url;

  slices_.clear();
  for (const SliceRange& s : recorded_slices)
    slices_.push_back(std::make_shared<Slice>(s.index, s.begin, s.end, s.capacity, shared_from_this()));
  temp_file_ = temp;
  content_md5_ = content_md5;
  file_size_ = file_size;
  output_verbose(verbose, "Load exist slice success.");
  dump_slice_status();
  return SUCCESSED;
}

// Starts from nothing: any earlier slices are dropped and a new temporary file is created at full
// size, or at 0 bytes when the size is unknown. set_file_size() must come first, because both the
// file and the plan are made from file_size_.
Result SliceManager::make_slices(bool accept_ranges) {
  slices_.clear();
  temp_file_.reset();
  auto temp = std::make_shared<TargetFile>(temp_path());
  {
    std::lock_guard<std::recursive_mutex> lock(temp->lock());
    if (!temp->is_open()) {
      if (!create_fixed_size_file(temp->path(), std::max<int64_t>(file_size_, 0)) || !temp->open()) {
        output_verbose(options_->verbose_callback, "Create target file failed, GLE: %d.",
                       static_cast<int>(::GetLastError()));
        return CREATE_TARGET_FILE_FAILED;
      }
    }
  }
  temp_file_ = temp;
  for (const SliceRange& s :
       plan_slice_ranges(file_size_, accept_ranges, options_->slice_policy, options_->slice_policy_value))
    slices_.push_back(std::make_shared<Slice>(s.index, s.begin, s.end, s.capacity, shared_from_this()));
  dump_slice_status();
  return SUCCESSED;
}

// Compares the byte count first, then the hash if the options ask for it and there is something to
// compare with. An unknown size without a hash check gives NOT_CLEARLY_RESULT, as nothing was
// proved. The count includes bytes still in the caches but the hash reads only the file, so
// finish() releases the transfers before it asks for the hash.
Result SliceManager::check_integrity(bool with_hash) {
  const VerboseCallback& verbose = options_->verbose_callback;
  const bool verify =
      with_hash &&
      (options_->hash_verify_policy == ALWAYS ||
       (options_->hash_verify_policy == ONLY_NO_FILESIZE && file_size_ == -1)) &&
      (!options_->hash_value.empty() || (!content_md5_.empty() && options_->content_md5_enabled));

  Result provisional = NOT_CLEARLY_RESULT;
  if (file_size_ != -1) {
    const int64_t sum = total_downloaded();
    if (sum != file_size_) {
      output_verbose(verbose, "Slices total size(%lld) not qualified(%lld).", static_cast<long long>(sum),
                     static_cast<long long>(file_size_));
      return SLICE_DOWNLOAD_FAILED;
    }
    provisional = SUCCESSED;
  }
  if (!verify) return provisional;
  if (!temp_file_) return NOT_CLEARLY_RESULT;

  // A hash given in the options wins over the content MD5, which is used only when no such value
  // is set.
  const bool by_value = !options_->hash_value.empty();
  const int32_t type = by_value ? options_->hash_type : static_cast<int32_t>(MD5);
  const std::string& expected = by_value ? options_->hash_value : content_md5_;
  output_verbose(verbose, by_value ? "Start calculate temp file hash." : "Start calculate temp file md5.");
  std::string digest;
  Result computed;
  {
    // The file's lock is held for the whole hash, so another thread that takes this lock waits
    // until the hash is done.
    std::lock_guard<std::recursive_mutex> lock(temp_file_->lock());
    computed = temp_file_->handle() ? file_hash(type, temp_file_->handle(), options_, digest)
                                    : file_hash(type, temp_file_->path(), options_, digest);
  }
  if (computed == CANCELED) return CANCELED;
  if (computed != SUCCESSED) {
    output_verbose(verbose, by_value ? "Calculate temp file hash failed." : "Calculate temp file md5 failed.");
    return CALCULATE_HASH_FAILED;
  }
  output_verbose(verbose, by_value ? "Temp file hash: %s." : "Temp file md5: %s.", digest.c_str());
  if (EqualsIgnoreAsciiCase(digest, expected)) {
    output_verbose(verbose, "Hash check passed.");
    return SUCCESSED;
  }
  output_verbose(verbose, "Hash check not pass.");
  return HASH_VERIFY_NOT_PASS;
}

// Turns the finished temporary file into the target. Each early return comes before the rename and
// the index removal, so the temporary file and the index stay in place.
Result SliceManager::finish(bool with_hash, CURLM* multi) {
  const VerboseCallback& verbose = options_->verbose_callback;
  output_verbose(verbose, "Start flushing cache to disk.");
  Result released = SUCCESSED;
  // One failing slice does not stop the loop: the others still have to be released from the multi
  // handle. The last failure is the one returned.
  for (auto& slice : slices_) {
    const Result r = slice->release_handle(multi);
    if (r != SUCCESSED) released = r;
  }
  // Written before the failure check below, so that the index holds the final capacities even when
  // finish() gives up.
  if (!flush_index_file()) output_verbose(verbose, "Flush index file failed.");
  if (released != SUCCESSED) return released;
  if (with_hash) {
    const Result r = check_integrity(true);
    if (r != SUCCESSED) return r;
  }
  std::string digest;
  if (stream_digest_) {
    // Offers the last written bytes before the digest is closed. The digest was opened on the
    // temporary path, so it is ended before the rename takes that path away.
    note_written();
    digest = stream_digest_->finish(file_size_);
    stream_digest_.reset();
    // Bytes fetched again after they were digested make the digest stale.
    if (!temp_file_ || temp_file_->guarded_bytes_rewritten()) digest.clear();
  }
  if (!temp_file_ || !temp_file_->rename_to(options_->target_file_path)) {
    output_verbose(verbose, "Rename file failed, GLE: %u, %s => %s.", static_cast<unsigned>(::GetLastError()),
                   temp_path().c_str(), options_->target_file_path.c_str());
    return RENAME_TMP_FILE_FAILED;
  }
  // Set only after the rename, so the MD5 never describes a file that did not reach the target.
  streamed_md5_ = digest;
  if (!remove_index_file()) output_verbose(verbose, "Remove index file failed.");
  output_verbose(verbose, "Flush cache to disk successful.");
  return SUCCESSED;
}

// Call after load_exist_slice() or make_slices(), since it needs the temporary file. The closing
// note_written() offers at once what a resumed plan already has on disk. With an unknown size
// there is no digest.
void SliceManager::start_stream_digest() {
  stream_digest_.reset();
  streamed_md5_.clear();
  if (!options_->stream_md5 || !temp_file_ || file_size_ < 0) return;
  stream_digest_ = std::make_unique<StreamDigest>(temp_file_->path());
  note_written();
}

// Walks from slice to slice by looking for the one that begins where the last ended, so the list
// may be in any order. Only capacity counts, not cached bytes. With 0-99 full and 40 bytes written
// of 100-199, the result is 140; bytes of a slice at 200 do not count until the gap closes.
int64_t SliceManager::complete_prefix() const {
  int64_t end = 0;
  for (;;) {
    const Slice* at = nullptr;
    for (const auto& slice : slices_) {
      if (slice->begin() == end) {
        at = slice.get();
        break;
      }
    }
    if (!at) return end;
    const int64_t written = at->capacity();
    if (at->open_ended()) return end + written;
    const int64_t length = at->end() - at->begin() + 1;
    if (written < length) return end + written;
    end += length;
  }
}

void SliceManager::note_written() {
  if (!stream_digest_ || !temp_file_) return;
  const int64_t end = complete_prefix();
  // The guard goes up before the digest may read those bytes.
  temp_file_->guard_below(end);
  stream_digest_->offer(end);
}

bool SliceManager::remove_index_file() {
  if (index_path_.empty()) return false;
  return ::DeleteFileW(utf8_to_unicode(index_path_).c_str()) != 0;
}

// Goes on after a failed slice, so the others still get their data to disk; the result is false if
// any failed.
bool SliceManager::flush_all_slices() {
  bool ok = true;
  for (auto& slice : slices_) {
    if (slice->has_cache() && !slice->flush_to_disk()) ok = false;
  }
  return ok;
}

// Replaces the whole index with the present state. It records capacity but not cached bytes, so a
// resumed job fetches again whatever had not reached the file. load_exist_slice() reads these same
// keys, so a renamed key must change in both places.
bool SliceManager::flush_index_file() {
  if (index_path_.empty()) return false;
  // Written by hand rather than by the JSON library, which would replace
  // bytes that are not UTF-8 (see AppendJsonString). Keys in ascending order.
  std::string text = "{\"content_md5\":";
  AppendJsonString(text, content_md5_);
  text += fmt::format(",\"file_size\":{},\"redirect_url\":", file_size_);
  AppendJsonString(text, redirect_url_);
  text += ",\"slices\":[";
  bool first = true;
  for (const auto& slice : slices_) {
    if (!first) text += ',';
    first = false;
    text += fmt::format("{{\"begin\":{},\"capacity\":{},\"end\":{},\"index\":{}}}", slice->begin(),
                        slice->capacity(), slice->end(), slice->index());
  }
  text += "],\"target_tmp_file_path\":";
  AppendJsonString(text, temp_file_ ? temp_file_->path() : temp_path());
  // The expiry check counts from this time, so each flush renews the life of the temporary file.
  text += fmt::format(",\"update_time\":{},\"url\":", static_cast<int64_t>(std::time(nullptr)));
  AppendJsonString(text, options_->url);
  text += '}';
  FILE* file = open_file(index_path_, "wb");
  if (!file) return false;
  std::fwrite(kIndexHeader, 1, kIndexHeaderSize, file);
  std::fwrite(text.data(), 1, text.size(), file);
  std::fflush(file);
  std::fclose(file);
  return true;
}

// The first transfer to claim the role gets it. On a failed exchange, expected receives the
// present holder, so the same slice asking again still gets true and any other gets false. A null
// argument only records that ranges are ignored.
bool SliceManager::note_ranges_ignored(Slice* whole_file) {
  ranges_ignored_ = true;
  if (!whole_file) return false;
  Slice* expected = nullptr;
  if (whole_file_slice_.compare_exchange_strong(expected, whole_file)) return true;
  return expected == whole_file;
}

// Runs its work once per manager; later calls return at once. The stream kept is the transfer that
// claimed the whole file, else a plan that is already one stream, else a new slice from byte 0.
void SliceManager::use_single_stream(CURLM* multi) {
  if (single_stream_) return;
  single_stream_ = true;
  std::shared_ptr<Slice> stream;
  for (const auto& slice : slices_) {
    if (slice.get() == whole_file_slice_) stream = slice;
  }
  // A plan that already is one stream from the first byte stays as it is.
  if (!stream && slices_.size() == 1 && slices_.front()->open_ended() && slices_.front()->begin() == 0)
    stream = slices_.front();
  for (const auto& slice : slices_) {
    if (slice == stream) continue;
    // Whatever the other slices hold is fetched again by the one stream.
    slice->discard();
    slice->release_handle(multi);
  }
  if (!stream) {
    stream = std::make_shared<Slice>(0, 0, -1, 0, shared_from_this());
    whole_file_slice_ = nullptr;
  }
  {
    // Only the swap needs the lock: the job thread alone changes the list, while the progress and
    // speed threads may be summing it.
    std::lock_guard<std::mutex> lock(slices_mutex_);
    slices_.assign(1, stream);
  }
  output_verbose(options_->verbose_callback,
                 "The server ignores ranges: the file is fetched in one stream from its first byte.");
  if (stream_digest_ && temp_file_) {
    // The bytes digested so far belonged to the old plan.
    stream_digest_.reset();
    temp_file_->reset_guard();
    stream_digest_ = std::make_unique<StreamDigest>(temp_file_->path());
    note_written();
  }
  dump_slice_status();
  flush_index_file();
}

// Called from other threads, hence the lock around the list. If the claimed stream is not in the
// list, the sum over all slices is used.
int64_t SliceManager::total_downloaded() const {
  std::lock_guard<std::mutex> lock(slices_mutex_);
  // Until use_single_stream() drops them, the other slices still hold bytes
  // that the stream fetches again: counting both would pass the file's size.
  if (const Slice* stream = whole_file_slice_.load()) {
    for (const auto& slice : slices_) {
      if (slice.get() == stream) return slice->received();
    }
  }
  int64_t sum = 0;
  for (const auto& slice : slices_) sum += slice->received();
  return sum;
}

// Adding the dropped bytes keeps this count from falling when slices are discarded: 30 received
// bytes that are dropped move from the sum to dropped_, and the total stays the same.
int64_t SliceManager::received_total() const {
  std::lock_guard<std::mutex> lock(slices_mutex_);
  int64_t sum = 0;
  for (const auto& slice : slices_) sum += slice->received();
  return sum + dropped_.load();
}

void SliceManager::dump_slice_status() {
  std::string text;
  for (const auto& slice : slices_) {
    // An open-ended slice prints (*) because its end of -1 gives no length: for begin 0 the
    // formula below would show 0.
    if (slice->open_ended()) {
      text += fmt::format("<{}> [{}~{}] (*), Disk: ", slice->index(), slice->begin(), slice->end());
    } else {
      text += fmt::format("<{}> [{}~{}] ({}), Disk: ", slice->index(), slice->begin(), slice->end(),
                          slice->end() - slice->begin() + 1);
    }
    text += fmt::format("{}, Buffer: {}\r\n", slice->capacity(), slice->cached());
  }
  if (options_->verbose_callback) options_->verbose_callback(text);
}

}  // namespace rangedl
