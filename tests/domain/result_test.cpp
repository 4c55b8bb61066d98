/*
 * Checks that a Result holds either a value or an error, and that the error can move on to a
 * result of another type. The two helpers form a chain: the first refuses numbers below 1, the
 * second drops the value and keeps only the outcome.
 */
#include "domain/support/result.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace zorvik {
namespace {

Result<int> parse_positive(int raw) {
    if (raw <= 0) return Result<int>::failure("invalid_data", "Число должно быть больше нуля.");
    return raw;
}

Status check(int raw) {
    auto parsed = parse_positive(raw);
    if (!parsed) return forward_error(parsed);
    return {};
}

TEST(ResultTest, CarriesTheValueOrTheErrorAndHandsTheErrorOn) {
    auto good = parse_positive(5);
    ASSERT_TRUE(good.ok());
    EXPECT_EQ(*good, 5);
    // Code and message read as empty on success, so both can be asked without testing ok() first.
    EXPECT_EQ(good.code(), "");
    EXPECT_EQ(good.message(), "");
    ASSERT_NE(good.get_if(), nullptr);
    EXPECT_EQ(*good.get_if(), 5);

    auto bad = parse_positive(-1);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.code(), "invalid_data");
    EXPECT_EQ(bad.error().message, "Число должно быть больше нуля.");
    EXPECT_EQ(bad.get_if(), nullptr);

    EXPECT_TRUE(check(3).ok());
    const Status refused = check(0);
    EXPECT_FALSE(refused.ok());
    EXPECT_EQ(refused.code(), "invalid_data");
}

TEST(ResultTest, HoldsMoveOnlyValuesAndKeepsWarningsOnBothSides) {
    Result<std::unique_ptr<int>> owned(std::make_unique<int>(7));
    owned.warnings.push_back("Копия старше на одно сохранение.");
    // value() on an rvalue gives the pointer up by move, since it can't be copied; the warnings
    // stay behind in owned.
    std::unique_ptr<int> taken = std::move(owned).value();
    EXPECT_EQ(*taken, 7);
    EXPECT_EQ(owned.warnings.size(), 1u);

    auto failed = Result<int>::failure("storage_error", "Ошибка записи.");
    failed.warnings.push_back("Диск почти заполнен.");
    const Status carried = Status::failed(failed);
    EXPECT_EQ(carried.code(), "storage_error");
    EXPECT_EQ(carried.warnings, failed.warnings);
}

}  // namespace
}  // namespace zorvik
