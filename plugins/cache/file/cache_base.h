#pragma once
// The common base of the cache writer and reader: the file name and stream,
// the recording range, step and version, the outcome of the last operation
// as an error code with a fixed message, and the progress callback through
// which long reads and writes report and can be cancelled.
#include <cstdint>
#include <cstdio>

#include "host/interval.h"
#include "host/strings.h"

namespace QuarvexTools {

// Error codes of the cache file classes.
enum qvCacheError : int {
  kCacheOk = 0,
  kCacheFileNotFound = 1,
  kCacheNoFile = 2,
  kCacheReadPastEOF = 3,
  kCacheIOError = 4,
  kCacheException = 5,
  kCacheInvalidFile = 6,
  kCacheCancelled = 7,
};

// (user pointer, done, total); false cancels the operation with error 7.
using qvCacheProgressCallback = bool (*)(void* user, int done, int total);

class qvCacheBase {
 public:
  enum Mode { kReadMode = 0, kWriteMode = 1 };

  // Read mode: measures the file's size at once (0 when it cannot be opened;
  // no error is set here). The range stays never until a header is read.
  explicit qvCacheBase(const MSTR& fileName);
  // Write mode: nothing is opened.
  qvCacheBase(const MSTR& fileName, int version, TimeValue start, TimeValue end, int step);
  virtual ~qvCacheBase();
  qvCacheBase(const qvCacheBase&) = delete;
  qvCacheBase& operator=(const qvCacheBase&) = delete;

  const MSTR& getFileName() const { return fileName_; }
  int getFileSize() const { return fileSize_; }
  Interval getRange() const { return Interval(start_, end_); }
  int getStep() const { return step_; }
  int getVersion() const { return version_; }
  int getMode() const { return mode_; }

  int getError() const { return error_; }
  // The fixed message of the error code; empty for 0 and unknown codes.
  const MCHAR* getErrorMessage() const;
  static const MCHAR* errorMessage(int code);
  // Set and not a cancel: a cancelled object stays usable.
  bool hasError() const { return error_ != kCacheOk && error_ != kCacheCancelled; }
  void setError(int code) { error_ = code; }

  void setProgressCallback(qvCacheProgressCallback cb, void* user) { progress_ = cb; progressUser_ = user; }
  void clearProgressCallback() { progress_ = nullptr; progressUser_ = nullptr; }

  bool isOpen() const { return file_ != nullptr; }
  // Opens "rb" in read mode, "wb" in write mode; keeps an open file as it is.
  bool openFile();
  // Fails with 2 without a file, with errorCode when the seek fails.
  bool seek(std::int64_t offset, int origin, int errorCode);
  void closeFile();

 protected:
  static constexpr std::int64_t kMaxOffset = 0x7fffffff;
  // Calls the callback when set; false (error 7 set) when it cancels.
  bool reportProgress(int done, int total);
  std::FILE* file() const { return file_; }

  int mode_;
  int error_ = kCacheOk;
  MSTR fileName_;
  int fileSize_ = 0;
  std::FILE* file_ = nullptr;
  TimeValue start_;
  TimeValue end_;
  int step_ = 0;
  int version_ = 0;
  qvCacheProgressCallback progress_ = nullptr;
  void* progressUser_ = nullptr;
};

// Opens a host path with the C runtime (host names are wide, Linux paths UTF-8).
std::FILE* openCacheStream(const MSTR& fileName, const char* mode);

}  // namespace QuarvexTools
