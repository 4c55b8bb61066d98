/*
 * Gives each test its own folder, named with a fresh uuid so that parallel runs do not collide,
 * and reads and writes whole files as raw bytes.
 */
#include "support/temp_dir.hpp"

#include <fstream>
#include <iterator>

#include "domain/models/model_identity.hpp"

namespace zorvik::test {

TempDir::TempDir()
    : _path(std::filesystem::temp_directory_path() / ("zorvik-test-" + ModelIdentity::uuid())) {
    std::filesystem::create_directories(_path);
}

TempDir::~TempDir() {
    // The error_code overload reports a failed removal here instead of throwing, since an
    // exception leaving a destructor ends the program.
    std::error_code error;
    std::filesystem::remove_all(_path, error);
}

std::string read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_bytes(const std::filesystem::path& path, std::string_view bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace zorvik::test
