#pragma once
// Texts of the cache object's dialogs: a default cache file name, the "+"
// step of the save dialog, and byte sizes.
#include <cstdint>

#include "host/strings.h"

namespace QuarvexTools {

// Every character but 0-9, a-z and A-Z becomes '_', then ".qvc" follows.
WStr makeDefaultCacheName(const WStr& base);
// The next name in a take series: a '.' among the last four characters
// starts the extension, which is kept; two trailing digits n of a base
// longer than two characters become n + 1 (at least two digits), otherwise
// "01" is appended.
WStr incrementCacheFileName(const WStr& name);
// "0 B", "1023 B", "1 KB", "1.50 KB", "3 GB", "1.43 MB": the largest unit
// of TB, GB, MB, KB, B the size reaches, whole or with two decimals.
WStr formatByteSize(std::uint64_t bytes);

}  // namespace QuarvexTools
