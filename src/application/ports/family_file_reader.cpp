/*
 * Keeps one shared reader for the process, empty until the first install; each further install
 * replaces it for later lookups only.
 */
#include "application/ports/family_file_reader.hpp"

namespace zorvik {

namespace {

std::shared_ptr<const FamilyFileReader>& slot() {
    static std::shared_ptr<const FamilyFileReader> reader;
    return reader;
}

}  // namespace

void FamilyFileReader::install(std::shared_ptr<const FamilyFileReader> reader) {
    slot() = std::move(reader);
}

std::shared_ptr<const FamilyFileReader> FamilyFileReader::installed() {
    return slot();
}

}  // namespace zorvik
