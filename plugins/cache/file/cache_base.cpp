/*
 * Manages the stream and error state for cache files. Constructing an object for reading only
 * measures the file; the working stream comes from openFile and is needed before seek. Failures
 * return false and leave a code in error_, which a later success does not clear.
 */
#include "file/cache_base.h"

namespace QuarvexTools {

std::FILE* openCacheStream(const MSTR& fileName, const char* mode) {
  return std::fopen(fileName.ToUTF8().data(), mode);
}

qvCacheBase::qvCacheBase(const MSTR& fileName)
    : mode_(kReadMode), fileName_(fileName), start_(TIME_NegInfinity), end_(TIME_NegInfinity) {
  // This stream serves only the measurement and is closed again, so file_ stays null until
  // openFile.
  if (std::FILE* f = openCacheStream(fileName_, "rb")) {
    if (std::fseek(f, 0, SEEK_END) == 0) {
      const long size = std::ftell(f);
      // Sizes are 32-bit in this format; a larger file is measured as its limit.
      fileSize_ = size < 0 ? 0 : size > 0x7fffffffL ? 0x7fffffff : static_cast<int>(size);
    }
    std::fclose(f);
  }
}

qvCacheBase::qvCacheBase(const MSTR& fileName, int version, TimeValue start, TimeValue end, int step)
    : mode_(kWriteMode), fileName_(fileName), start_(start), end_(end), step_(step), version_(version) {}

qvCacheBase::~qvCacheBase() { closeFile(); }

const MCHAR* qvCacheBase::errorMessage(int code) {
  switch (code) {
    case kCacheFileNotFound: return L"File not found.";
    case kCacheNoFile: return L"Unknown file error.";
    case kCacheReadPastEOF: return L"Read past EOF.";
    case kCacheIOError: return L"Unknown file error.";
    case kCacheException: return L"Unhandled exception.";
    case kCacheInvalidFile: return L"Invalid cache file.";
    case kCacheCancelled: return L"Operation cancelled.";
    default: return L"";
  }
}

const MCHAR* qvCacheBase::getErrorMessage() const { return errorMessage(error_); }

bool qvCacheBase::openFile() {
  if (file_) return true;
  // Mode "wb" empties an existing file, so reopening after closeFile in write mode discards what
  // was written.
  file_ = openCacheStream(fileName_, mode_ == kWriteMode ? "wb" : "rb");
  if (!file_) {
    error_ = kCacheFileNotFound;
    return false;
  }
  return true;
}

bool qvCacheBase::seek(std::int64_t offset, int origin, int errorCode) {
  if (!file_) {
    error_ = kCacheNoFile;
    return false;
  }
  // The range is checked before the cast because long may have only 32 bits, where a larger offset
  // would not fit.
  if (offset < -kMaxOffset || offset > kMaxOffset || std::fseek(file_, static_cast<long>(offset), origin) != 0) {
    error_ = errorCode;
    return false;
  }
  return true;
}

void qvCacheBase::closeFile() {
  if (file_) std::fclose(file_);
  // Clearing the pointer lets the destructor call this again after an explicit close.
  file_ = nullptr;
}

bool qvCacheBase::reportProgress(int done, int total) {
  // Without a callback the operation simply continues.
  if (progress_ && !progress_(progressUser_, done, total)) {
    error_ = kCacheCancelled;
    return false;
  }
  return true;
}

}  // namespace QuarvexTools
