#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "application/ports/audio_settings_port.hpp"

namespace zorvik {

// Small settings files of sections and typed "key=value" lines:
//
//   [volume]
//
//   music=1.0
//
// Whole numbers and reals are typed by their text (a real always carries a decimal point when
// written); anything else is kept as text. Lines that are neither a section nor a key are ignored.
SettingsDocument parse_settings(const std::string& text);
std::string format_settings(const SettingsDocument& document);
// A real as the file holds it: shortest exact decimal form, always with a decimal point ("1.0").
std::string format_real(double value);

// One settings file on disk, replaced whole on every save (write beside it, then rename).
class SettingsFile final : public AudioSettingsPort {
  public:
    explicit SettingsFile(std::filesystem::path path);

    std::optional<SettingsDocument> load() override;
    Status save(const SettingsDocument& document) override;

    const std::filesystem::path& path() const { return _path; }

  private:
    std::filesystem::path _path;
};

// Keeps the volume levels in "audio.cfg" of the app's private data folder.
void install_audio_settings(const std::filesystem::path& data_folder);

}  // namespace zorvik
