#include "application/video/soundtrack_video_sound.hpp"

#include "application/audio/soundtrack_mixer.hpp"

namespace zorvik {

namespace {

class MixedSound final : public VideoSoundSource {
  public:
    explicit MixedSound(std::shared_ptr<StorySoundtrack> plan) : _mixer(std::move(plan)) {}

    std::string render(std::int64_t first, std::int64_t count, std::vector<float>& interleaved) override {
        _mixer.render_into(first, count, _frames);
        if (!_mixer.error.empty()) return _mixer.error;
        interleaved.resize(_frames.size() * 2);
        for (std::size_t i = 0; i < _frames.size(); ++i) {
            interleaved[2 * i] = static_cast<float>(_frames[i].left);
            interleaved[2 * i + 1] = static_cast<float>(_frames[i].right);
        }
        return "";
    }

  private:
    SoundtrackMixer _mixer;
    std::vector<AudioFrame> _frames;
};

}  // namespace

VideoSoundFactory::Built SoundtrackVideoSound::build(const StoryProject& project,
                                                     const TimelineEngine& timeline) {
    auto plan = std::make_shared<StorySoundtrack>(StorySoundtrack::build(project, timeline, _assets));
    if (!plan->error.empty()) return {plan->error, nullptr};
    return {"", std::make_unique<MixedSound>(std::move(plan))};
}

}  // namespace zorvik
