// The message log, its two accessors, and its growth.
#include "misc/message_log.h"

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

#include "misc/host/main_thread.h"
#include "misc/host/message_log_tail.h"
#include "misc/internal/message_log_growth.h"
#include "misc/internal/message_log_reset.h"
#include "misc/internal/other_thread_report.h"
#include "misc/internal/report_buffers.h"

VELOR_MISC_NAMESPACE_BEGIN
using namespace internal;  // the library's own internals

namespace {

alignas(String) unsigned char logStorage[sizeof(String)];
bool logAlive = false;

// What the log knows of its own text, so that an append costs only the
// appended characters: the text is length characters, in a buffer of
// capacity bytes that the log took itself (0: a buffer String sized, to be
// replaced by the next append). String keeps no length and sizes its
// buffers exactly, which would make every append count and copy the whole
// log. Callers only read the log, so what it knows stays true.
struct KnownText {
  int32_t length = 0;
  int32_t capacity = 0;
};
KnownText known;

void DestroyMessageLog() {
  logAlive = false;
  known = KnownText();
  std::launder(reinterpret_cast<String*>(logStorage))->~String();
}

// The log lives in static storage of its own rather than as a global object,
// so that a report made by another file's static initialisation, before this
// file's, finds a working log; and a report made by an exit handler after its
// destruction gets a new one.
String& Log() {
  if (!logAlive) {
    new (logStorage) String();
    logAlive = true;
    known = KnownText();
    std::atexit(DestroyMessageLog);
  }
  return *std::launder(reinterpret_cast<String*>(logStorage));
}

// Makes the log now, so that it exists before the program's entry point
// whatever the order of the other files' static initialisation.
const bool logMadeAtStart = (Log(), true);

// What other threads added, waiting for the main thread's next use of the
// log (the log itself belongs to the main thread).
// The text is made by the first thread that queues and lives as long as the
// process, so that a thread may queue while the process exits.
std::mutex queueLock;
std::string* queued = nullptr;
std::atomic<bool> anyQueued{false};

void Append(const char* text, int length);
void TakeQueuedLines();

// Moves the log into a buffer of its own with room for needed bytes and as
// many again; returns false, leaving the log as it is, when no block of that
// size is to be had. The block is asked for once without a report, so that
// only String's own growth of the log (Append's "No memory") ever reports a
// failure of it. The block is asked for by calling the allocation functions:
// a compiler may leave out a new-expression whose block is only freed.
bool Regrow(String& log, int32_t needed) {
  int32_t capacity = needed <= INT32_MAX / 2 ? 2 * needed : INT32_MAX;
  void* room = ::operator new[](static_cast<size_t>(capacity), std::nothrow);
  if (room == nullptr) return false;
  ::operator delete[](room);
  String grown(capacity);
  grown.Append(log.Text(), known.length);
  log.Swap(grown);
  known.capacity = capacity;
  return true;
}

}  // namespace

const String& MessageLog() {
  TakeQueuedLines();
  return Log();
}

void internal::QueueForMessageLog(const char* text, int length) {
  std::lock_guard<std::mutex> hold(queueLock);
  if (queued == nullptr) queued = new std::string;
  queued->append(text, static_cast<size_t>(length));
  anyQueued.store(true, std::memory_order_release);
}

void internal::AddToMessageLog(const char* text, int length) {
  TakeQueuedLines();
  Append(text, length);
}

namespace {

void Append(const char* text, int length) {
  if (length <= 0) return;
  String& log = Log();
  int32_t needed = known.length <= INT32_MAX - 1 - length ? known.length + length + 1 : 0;
  if (needed == 0 || (needed > known.capacity && !Regrow(log, needed))) {
    // Too long to count, or no room for as much again: String grows the log
    // by exactly the text, and a failure is its own report (the 2 GiB limit
    // of a String among them).
    log.Append(text, length);
    known.length += length;
    known.capacity = 0;
    return;
  }
  // The buffer is the log's own, taken above with room for the text.
  char* end = const_cast<char*>(log.Text()) + known.length;
  std::memcpy(end, text, static_cast<size_t>(length));
  end[length] = '\0';
  known.length += length;
}

// Adds what other threads queued, in the order they queued it.
void TakeQueuedLines() {
  if (!anyQueued.load(std::memory_order_acquire)) return;
  std::string lines;
  {
    std::lock_guard<std::mutex> hold(queueLock);
    lines.swap(*queued);
    anyQueued.store(false, std::memory_order_relaxed);
  }
  Append(lines.data(), static_cast<int>(lines.size()));
}

}  // namespace

int AppendToMessageLog(const char* format, ...) {
  char own[kReportBufferSize];
  bool main = OnMainThread();
  va_list arguments;
  va_start(arguments, format);
  const char* text = FormatMessage(main ? messageBuffer : own, 0, format, arguments);
  va_end(arguments);
  int length = static_cast<int>(std::strlen(text));
  if (main) {
    AddToMessageLog(text, length);
  } else {
    QueueForMessageLog(text, length);
  }
  return 0;
}

void internal::ResetMessageLog() {
  {
    std::lock_guard<std::mutex> hold(queueLock);
    if (queued != nullptr) queued->clear();
    anyQueued.store(false, std::memory_order_relaxed);
  }
  String empty;
  Log().Swap(empty);
  known = KnownText();
}

size_t internal::MessageLogTail(size_t limit, const char** text) {
  *text = nullptr;
  if (!logAlive || known.length <= 0) return 0;
  const char* whole = std::launder(reinterpret_cast<String*>(logStorage))->Text();
  if (whole == nullptr) return 0;
  size_t length = static_cast<size_t>(known.length);
  size_t count = length < limit ? length : limit;
  *text = whole + (length - count);
  return count;
}

int GetMessageLog(String& log) {
  TakeQueuedLines();
  log = Log();
  return 0;
}

VELOR_MISC_NAMESPACE_END
