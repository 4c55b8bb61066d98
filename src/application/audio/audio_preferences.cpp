/*
 * Puts a process-wide cache in front of the settings store. The first read loads the levels and
 * later reads are served from memory, while a write goes to the store first and reaches the cache
 * only if it succeeded. Replacing the store empties the cache, so the next read consults the new
 * one.
 */
#include "application/audio/audio_preferences.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

namespace zorvik {

namespace {

struct Cache {
    std::shared_ptr<AudioSettingsPort> store;
    std::optional<AudioLevels> levels;
};

Cache& cache() {
    static Cache instance;
    return instance;
}

// Points into the caller's own struct, or is null for an unknown key. Loading and set_level both
// go through it, so they accept the same keys.
double* level_of(AudioLevels& levels, const std::string& key) {
    if (key == "music") return &levels.music;
    if (key == "events") return &levels.events;
    if (key == "ticks") return &levels.ticks;
    return nullptr;
}

// Starts from the defaults and overwrites only what the file supplies as a finite number. A level
// that is absent or not numeric therefore keeps its default; if a key turns up twice, the later
// value wins.
AudioLevels read_levels(AudioSettingsPort* store) {
    AudioLevels levels = AudioPreferences::DEFAULTS;
    if (!store) return levels;
    const auto document = store->load();
    if (!document) return levels;
    for (const SettingsSection& section : *document) {
        if (section.name != AudioPreferences::SECTION) continue;
        for (const auto& [key, value] : section.values) {
            double* target = level_of(levels, key);
            if (!target) continue;
            std::optional<double> number;
            // A level written as a whole number, such as 1, is held as an integer, so both numeric
            // types are accepted.
            if (const auto* whole = std::get_if<std::int64_t>(&value)) number = static_cast<double>(*whole);
            if (const auto* real = std::get_if<double>(&value)) number = *real;
            if (number && std::isfinite(*number)) *target = std::clamp(*number, 0.0, 1.0);
        }
    }
    return levels;
}

}  // namespace

void AudioPreferences::use_store(std::shared_ptr<AudioSettingsPort> store) {
    cache().store = std::move(store);
    cache().levels.reset();
}

AudioLevels AudioPreferences::values() {
    Cache& c = cache();
    if (!c.levels) c.levels = read_levels(c.store.get());
    return *c.levels;
}

Status AudioPreferences::set_level(const std::string& key, double value) {
    AudioLevels next = values();
    double* target = level_of(next, key);
    if (!target || !std::isfinite(value)) {
        return Status::failure("invalid_parameter", "Неизвестная настройка громкости.");
    }
    *target = std::clamp(value, 0.0, 1.0);
    Cache& c = cache();
    if (!c.store) return Status::failure("storage_error", "Не удалось сохранить настройки звука.");
    // All three levels are written, not just the changed one, so the section is complete after
    // each save.
    SettingsSection section{SECTION, {{"music", next.music}, {"events", next.events}, {"ticks", next.ticks}}};
    Status written = c.store->save({section});
    if (written) c.levels = next;
    return written;
}

}  // namespace zorvik
