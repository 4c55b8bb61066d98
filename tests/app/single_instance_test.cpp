#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "app/single_instance.hpp"

namespace zorvik {
namespace {

TEST(SingleInstanceTest, ALaterStartOfTheSameDataFolderBringsTheFirstForwardInstead) {
    QTemporaryDir data;
    QTemporaryDir other_data;
    SingleInstance first(data.path());
    ASSERT_TRUE(first.claim());
    QSignalSpy asked(&first, &SingleInstance::activation_requested);
    {
        SingleInstance second(data.path());
        EXPECT_FALSE(second.claim());
    }
    EXPECT_TRUE(asked.count() == 1 || asked.wait(3000));
    EXPECT_EQ(asked.count(), 1);
    // Another data folder is another set of stories, with a window of its own.
    SingleInstance elsewhere(other_data.path());
    EXPECT_TRUE(elsewhere.claim());
    // The same folder written another way is the same folder.
    SingleInstance same(data.path() + QStringLiteral("/./"));
    EXPECT_FALSE(same.claim());
}

TEST(SingleInstanceTest, ANameLeftByAStartThatDidNotEndCleanlyIsTakenOver) {
    QTemporaryDir data;
    // What a killed start leaves: the socket's file with nobody listening on it.
    const QString left = QDir(QDir::tempPath()).filePath(SingleInstance::server_name(data.path()));
    {
        QFile file(left);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    SingleInstance start(data.path());
    EXPECT_TRUE(start.claim());
    SingleInstance later(data.path());
    EXPECT_FALSE(later.claim());
}

}  // namespace
}  // namespace zorvik
