#pragma once

// What the engine's tests share: a view that records the frames it is given.

#include <qzSceneGraph/qz3DViewCoreInterface.h>
#include <qzSceneGraph/qzEngineInterface.h>

#include <cstdint>
#include <string>
#include <vector>

namespace srtest {

// A fake view: nothing here can show an image, so it records what the
// engine hands over.
class RecordingView : public qz::qz3DViewCoreInterface {
public:
  void setEngine(qz::qzEngineInterface* e) override { engine = e; }
  qz::qzEngineInterface* getEngine() override { return engine; }
  const qz::qzEngineInterface* getEngine() const override { return engine; }
  bool isVisible() const override { return true; }
  void redraw() override {}
  void makeCurrent() override {}
  void drawImage(qz::qzImageInterface*) override {}
  void drawBuffer(const unsigned char* bytes, std::uint32_t w, std::uint32_t h) override {
    ++draws;
    width = w;
    height = h;
    words.assign(reinterpret_cast<const std::uint32_t*>(bytes), reinterpret_cast<const std::uint32_t*>(bytes) + w * h);
  }
  void drawText(int, int, const std::vector<std::string>&) override {}
  bool screenShot(qz::qzImage*&) override { return false; }
  bool screenShot(const std::string&) override { return false; }

  qz::qzEngineInterface* engine = nullptr;
  int draws = 0;
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint32_t> words;
};

} // namespace srtest
