#pragma once

#include "application/audio/story_soundtrack.hpp"
#include "application/video/video_export.hpp"

namespace zorvik {

// The export's sound: the story's soundtrack plan at the stored volume levels, mixed block by block.
class SoundtrackVideoSound final : public VideoSoundFactory {
  public:
    explicit SoundtrackVideoSound(SoundAssets assets) : _assets(std::move(assets)) {}
    Built build(const StoryProject& project, const TimelineEngine& timeline) override;

  private:
    SoundAssets _assets;
};

}  // namespace zorvik
