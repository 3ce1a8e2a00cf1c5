#pragma once

// Photographs decoded ahead on worker threads for a caller that takes them one after the
// other on its own thread, where it keeps every model change, message and progress step.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Calib/detect/GreyImage.h"

class KeptPixels;

// Threads for the work on the photographs of a calibration: SetCalibrationThreads when
// set (above 0), else [General] "Threads" of calib3.ini; 0 or less there means all cores.
// At least 1.
int CalibrationThreads();
// 0 returns to the setting.
void SetCalibrationThreads(int threads);

class PhotoPrefetch {
 public:
  struct Photo {
    std::string file;
    int width = 0, height = 0;  // as stored: the size the caller expects
    // Where the photograph's pixels were kept: restored from there, not decoded.
    const KeptPixels* kept = nullptr;
  };
  // Bytes the decodes may hold in pixels at once, over all photographs ahead.
  static constexpr std::size_t kDefaultMemory = std::size_t(192) << 20;
  // Work on a photograph's pixels (its index among the photographs, its pixels, whether
  // they are the kept ones), run on the worker that decoded or restored them, before the
  // caller takes them. It may take the pixels; what it throws reaches the caller at Take.
  using Task = std::function<void(std::size_t, GreyImage&, bool)>;

  // Starts decoding the photographs in their order on up to `threads` threads, each
  // followed by `task` where one is given; at most as many photographs hold pixels at once
  // (being decoded, worked on or waiting for the caller) as `memory` holds, at least one.
  PhotoPrefetch(std::vector<Photo> photos, int threads, std::size_t memory = kDefaultMemory, Task task = {});
  // The workers such a prefetch starts, and the threads each photograph's task may take
  // so that together they take `threads`.
  static std::size_t Workers(const std::vector<Photo>& photos, int threads, std::size_t memory = kDefaultMemory);
  static int ThreadsEach(const std::vector<Photo>& photos, int threads, std::size_t memory = kDefaultMemory);
  // Stops and waits for the decodes under way.
  ~PhotoPrefetch();
  PhotoPrefetch(const PhotoPrefetch&) = delete;
  PhotoPrefetch& operator=(const PhotoPrefetch&) = delete;

  // The grey pixels of photograph i (Image::GetGreyRow), waiting for them; an
  // empty image when a worker could not decode it at its stored size (the caller then
  // reads it as usual, with its messages). *restored: they are the kept ones (the rest 0).
  // *worked: the task has run on them (what it left of the pixels is answered); a
  // photograph that was not decoded gets no task. Photographs before i not taken are
  // dropped; each is taken at most once, in ascending order. While it waits, `waiting`
  // (when given) is called every kWaitSlice, on this thread: to keep the progress
  // pumped (Progress::Pump). What it throws ends the wait and reaches the caller; the
  // photograph then counts as taken.
  GreyImage Take(std::size_t i, bool* restored = nullptr, bool* worked = nullptr,
                 const std::function<void()>& waiting = {});
  static constexpr std::chrono::milliseconds kWaitSlice{40};

 private:
  void Work();
  // Photographs that `memory` lets hold pixels at once.
  static std::size_t Holding(const std::vector<Photo>& photos, std::size_t memory);
  // Drops what photograph i holds (under the lock).
  void Release(std::size_t i);

  std::vector<Photo> photos;
  std::vector<GreyImage> decoded;
  std::vector<char> ready;
  std::vector<char> restoredFrom;  // kept pixels, not decoded
  std::vector<char> workedOn;      // the task has run
  std::vector<std::exception_ptr> failures;  // of the task
  Task task;
  std::size_t next = 0;   // the next photograph a worker begins
  std::size_t taken = 0;  // photographs before this are the caller's
  std::size_t ahead = 1;    // photographs holding pixels at once, at most
  std::size_t holding = 0;  // begun, with pixels not yet released
  bool stop = false;
  std::mutex lock;
  std::condition_variable changed;
  std::vector<std::thread> workers;
};
