#pragma once

// The system's colour value: three 8-bit components. Archived as the version 1.0
// and then red, green and blue, one byte each.

#include <cstdint>

#include "platform/classlib/VObject.h"

class Colour : public VObject {
  VCLASS_DECLARE(Colour);

 public:
  Colour() = default;  // black
  Colour(std::uint8_t red, std::uint8_t green, std::uint8_t blue)
      : blue(blue), green(green), red(red) {}
  Colour(const Colour& other) = default;
  Colour& operator=(const Colour& other) = default;
  ~Colour() override;

  static VObject* Create() { return new Colour; }

  std::uint8_t& Red() { return red; }
  std::uint8_t& Green() { return green; }
  std::uint8_t& Blue() { return blue; }
  std::uint8_t Red() const { return red; }
  std::uint8_t Green() const { return green; }
  std::uint8_t Blue() const { return blue; }

  int operator==(const Colour& other) const {
    return red == other.red && green == other.green && blue == other.blue;
  }

  // Hue (0 to 1), saturation and lightness, with the components divided by 256.
  void ToHLS(double& hue, double& saturation, double& lightness) const;

  bool copyFrom(const VObject* other) override;
  bool copyTo(VObject* other) const override;
  bool isEqual(const VObject* other) const override;
  void putTo(VArchiver& archiver) const override;
  void getFrom(VArchiver& archiver) override;

 private:
  std::uint8_t blue = 0;
  std::uint8_t green = 0;
  std::uint8_t red = 0;
};
VCLASS_EXTERN(Colour);
