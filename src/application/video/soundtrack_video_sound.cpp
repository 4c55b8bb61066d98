#include "application/video/soundtrack_video_sound.hpp"

#include <atomic>
#include <thread>

#include "application/audio/audio_preferences.hpp"
#include "application/audio/soundtrack_mixer.hpp"
#include "domain/timeline/timeline_engine.hpp"

namespace zorvik {

namespace {

// The plan of a large story's soundtrack takes a while (the music is decoded once to learn its exact
// length), so it is made on a thread of its own from copies of the story and its clock, while the
// export's first pictures are drawn; the mixer starts once it is there.
class MixedSound final : public VideoSoundSource {
  public:
    MixedSound(const StoryProject& project, const TimelineEngine& timeline, SoundAssets assets)
        : _worker([this, project, timeline, assets = std::move(assets), levels = AudioPreferences::values()] {
              _plan = std::make_shared<StorySoundtrack>(
                  StorySoundtrack::build(project, timeline, assets, levels));
              _planned.store(true, std::memory_order_release);
          }) {}

    ~MixedSound() override {
        if (_worker.joinable()) _worker.join();
    }

    bool ready() const override { return _planned.load(std::memory_order_acquire); }

    std::string render(std::int64_t first, std::int64_t count, std::vector<float>& interleaved) override {
        if (!_mixer) {
            if (_worker.joinable()) _worker.join();
            if (!_plan->error.empty()) return _plan->error;
            _mixer.emplace(_plan);
        }
        _mixer->render_into(first, count, _frames);
        if (!_mixer->error.empty()) return _mixer->error;
        interleaved.resize(_frames.size() * 2);
        for (std::size_t i = 0; i < _frames.size(); ++i) {
            interleaved[2 * i] = static_cast<float>(_frames[i].left);
            interleaved[2 * i + 1] = static_cast<float>(_frames[i].right);
        }
        return "";
    }

  private:
    std::shared_ptr<StorySoundtrack> _plan;
    std::atomic<bool> _planned{false};
    std::optional<SoundtrackMixer> _mixer;
    std::vector<AudioFrame> _frames;
    // Last: it writes the plan above, so it starts after them and is joined before they go.
    std::thread _worker;
};

}  // namespace

VideoSoundFactory::Built SoundtrackVideoSound::build(const StoryProject& project,
                                                     const TimelineEngine& timeline) {
    return {"", std::make_unique<MixedSound>(project, timeline, _assets)};
}

}  // namespace zorvik
