#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

// Builds object-archive bytes by hand (binary mode), for golden files and for
// records of old versions that the program no longer writes. Classes are
// numbered in order of first use, as the writer does; Begin() starts a tracked
// record of a class, Null() writes the null record, Back(n) a reference to
// object number n (from 1). Numbering of objects is the caller's business.
//
//   ArchiveBytes b;
//   b.Begin("VString").String("ab");
class ArchiveBytes {
 public:
  ArchiveBytes& Begin(const std::string& className) {
    bytes.push_back('B');
    auto it = classes.find(className);
    if (it == classes.end()) {
      bytes.push_back('c');
      for (char c : className) bytes.push_back(static_cast<std::uint8_t>(c));
      bytes.push_back('\r');
      bytes.push_back('\n');
      const int number = static_cast<int>(classes.size()) + 1;
      classes[className] = number;
    } else {
      bytes.push_back('C');
      Long(it->second - 1);
    }
    bytes.push_back('o');
    return *this;
  }
  ArchiveBytes& Null() {
    bytes.push_back('0');
    return *this;
  }
  ArchiveBytes& Back(int objectNumber) {
    bytes.push_back('B');
    bytes.push_back('O');
    return Long(objectNumber - 1);
  }
  ArchiveBytes& Byte(std::uint8_t v) {
    bytes.push_back(v);
    return *this;
  }
  ArchiveBytes& Long(std::int32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>((static_cast<std::uint32_t>(v) >> (8 * i)) & 0xFF));
    return *this;
  }
  ArchiveBytes& Double(double v) {
    std::uint64_t u;
    std::memcpy(&u, &v, 8);
    for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<std::uint8_t>((u >> (8 * i)) & 0xFF));
    return *this;
  }
  ArchiveBytes& String(const std::string& s) {
    Long(static_cast<std::int32_t>(s.size()));
    if (!s.empty()) {
      for (char c : s) bytes.push_back(static_cast<std::uint8_t>(c));
      bytes.push_back(0);
    }
    return *this;
  }
  // Whole records of the numeric classes.
  ArchiveBytes& VStringRecord(const std::string& s) { return Begin("VString").String(s); }
  ArchiveBytes& RandomVariable(double value, double variance = 0, int fixed = 0) {
    return Begin("RandomVariable").Double(1.0).Double(value).Double(variance).Long(fixed);
  }
  // Point2DRandom, Point3DRandom or VectorRandom of n elements.
  ArchiveBytes& RandomVector(const std::string& className, const std::vector<double>& values) {
    Begin(className);
    if (className != "VectorRandom") Double(1.0);
    Double(1.0).Double(1.0).Long(1).Long(static_cast<std::int32_t>(values.size()));
    for (double v : values) RandomVariable(v);
    return *this;
  }
  // Point2DDouble or Point3DDouble.
  ArchiveBytes& DoubleVector(const std::string& className, const std::vector<double>& values) {
    Begin(className).Double(1.0).Double(1.0).Double(1.0).Long(1).Long(static_cast<std::int32_t>(values.size()));
    for (double v : values) Double(v);
    return *this;
  }
  // An empty VOrdCollect (or a subclass body after its version): count, array.
  ArchiveBytes& EmptyList(const std::string& className = "VOrdCollect") {
    return Begin(className).Long(0).Begin("VObjArray").Long(0);
  }

  std::vector<std::uint8_t> bytes;

 private:
  std::map<std::string, int> classes;
};
