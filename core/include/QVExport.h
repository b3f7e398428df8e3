#pragma once
// The core builds with hidden visibility; what plug-ins call or catch is marked
// with QV_EXPORT so that its symbols and type information leave the library.
#define QV_EXPORT __attribute__((visibility("default")))
