#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

// A named pipe at a path, with a writer that ends every read of it at once (each open
// for reading meets an empty stream), so code that opens it cannot block; Opened()
// tells whether anything opened it for reading.
class FifoWatch {
 public:
  explicit FifoWatch(std::string path) : path(std::move(path)) {
    made = mkfifo(this->path.c_str(), 0644) == 0;
    if (made) writer = std::thread([this] { Serve(); });
  }
  ~FifoWatch() {
    Stop();
    if (made) unlink(path.c_str());
  }
  FifoWatch(const FifoWatch&) = delete;
  FifoWatch& operator=(const FifoWatch&) = delete;

  bool Made() const { return made; }
  bool Opened() const { return opened; }
  // Ends the writer; what opens the pipe afterwards blocks again.
  void Stop() {
    if (!writer.joinable()) return;
    done = true;
    // Releases the writer's open when nothing else did.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    writer.join();
    if (fd >= 0) close(fd);
  }

 private:
  void Serve() {
    while (!done) {
      const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
      if (!done) opened = true;
      if (fd >= 0) close(fd);
    }
  }

  std::string path;
  bool made = false;
  std::atomic<bool> done{false};
  std::atomic<bool> opened{false};
  std::thread writer;
};
