#pragma once

#include <QByteArray>
#include <sys/types.h>

// Whole reads and writes on descriptors, for the program and its browser host alike.
namespace mlw::platform::posix
{

// Writes every byte, going on after interrupted calls and partial writes. False on an
// error (EAGAIN included: a descriptor that would block is not waited for).
bool writeAll(int fd, const QByteArray& bytes);

// Writes `size` bytes from `data` at offset `at`, the same way.
bool pwriteAll(int fd, const char* data, qsizetype size, off_t at);

// Reads exactly `size` bytes at offset `at` into `data`. False on an error and when the
// file ends first (it shrank under us).
bool preadAll(int fd, char* data, qsizetype size, off_t at);

} // namespace mlw::platform::posix
