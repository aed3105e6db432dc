// The scene host's text description of a scene: parsed whole first (every bad line reported
// with its number), then applied to a scene, run for a number of frames and shown.
#pragma once
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Scene.h"
#include "SceneDrawing.h"

struct SceneStatement {
  int line = 0;
  std::vector<std::string> words;  // the statement's keyword first
};

class SceneScript {
 public:
  // Parses the text; false with one message per bad line ("FILE:LINE: ...").
  bool Parse(const std::string& text, const std::string& fileName, std::vector<std::string>& errors);

  // Makes the channels, sets their values and links them, in file order. Channels already in
  // the scene (a loaded file) are known by their names. False with a message at the first
  // statement that cannot be applied.
  bool Apply(R3oScene& scene, std::string& error);

  // The channels called in a frame (from 1): those of its "at" lines, then those of the
  // "call" lines; the scene's roots when the file has neither.
  std::vector<R3o_Channel*> CallsForFrame(long frame, const R3oScene& scene) const;
  int Frames() const { return _frames; }

  // One frame (from 1) of the channels CallsForFrame gives; with a device, drawn between its
  // clear and its present, and the frame's pictures written after it.
  void RunFrame(R3oScene& scene, long frame);
  // After the last frame: the pictures of the last frame; false with a message when a picture
  // could not be written or a listed frame was never drawn.
  bool FinishFrames(long lastFrame, std::string& error);

  // Runs the "wait" lines in file order, after the frames: calls further frames, one every
  // 10 ms, until the channel's float is at least the value; false with a message when the
  // line's seconds (default 60) pass first.
  bool Wait(const std::function<void()>& frame, std::string& error) const;

  // Prints every "show" line's value, in file order.
  bool Show(FILE* out, std::string& error) const;

 private:
  bool Where(const SceneStatement& s, const std::string& message, std::string& error) const;
  R3o_Channel* Channel(const SceneStatement& s, const std::string& name, std::string& error) const;
  bool ApplyOne(R3oScene& scene, const SceneStatement& s, std::string& error);
  bool ApplyDrawing(R3oScene& scene, const SceneStatement& s, std::string& error);
  bool ApplyAsset(const SceneStatement& s, std::string& error);
  // A file the scene reads: relative names are taken from the scene file's folder.
  std::string SceneFile(const std::string& name) const;

  struct Picture {
    Daz_DX8_ObjectDataChannel* mesh = nullptr;
    std::string file;
    std::vector<long> frames;
    std::string where;
  };

  std::string _fileName;
  std::vector<SceneStatement> _statements;
  std::vector<SceneStatement> _shows;
  std::vector<SceneStatement> _waits;
  std::vector<std::string> _calls;
  int _frames = 1;
  std::map<std::string, R3o_Channel*> _byName;
  std::vector<R3o_Channel*> _callOrder;
  std::map<long, std::vector<R3o_Channel*>> _frameCalls;
  SceneDrawing _drawing;
  std::string _sceneFolder = ".";
  std::vector<Picture> _pictures;
  std::string _pictureError;
};

// Shortest decimal text that reads back as the same float ("nan", "inf", "-inf" for those).
std::string FormatFloat(float value);
