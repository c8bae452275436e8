#include "platform/gbk_text.h"
#include "platform/log_file.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace tarnis {
namespace {

TEST(LogFile, AppendsWholeWritesAndCreatesTheFileWhenMissing) {
    test::TempFolder folder;
    const std::string log = folder.path() + "/" + "记录.log"_gbk;
    EXPECT_TRUE(appendToFile(log, "one\n"));
    EXPECT_TRUE(appendToFile(log, "two\n"));
    EXPECT_EQ(test::readFileBytes(gbkToUtf8(log)), "one\ntwo\n");
}

TEST(LogFile, WhatIsNoWritableFileIsPassedOverWithoutWaiting) {
    test::TempFolder folder;
    folder.write("file", "keep");
    ASSERT_EQ(::mkfifo(folder.file("pipe").c_str(), 0644), 0);
    ASSERT_EQ(::mkdir(folder.file("folder").c_str(), 0755), 0);
    for (const std::string& path :
         {std::string(), folder.file("file/log"), folder.file("pipe"), folder.file("folder")})
        EXPECT_FALSE(appendToFile(path, "line\n")) << path;
    EXPECT_EQ(folder.read("file"), "keep");
}

TEST(LogFile, RotatesOnlyAFileLargerThanTheLimit) {
    test::TempFolder folder;
    folder.write("log", "12345");
    folder.write("log.1", "older");
    EXPECT_FALSE(rotateFileAbove(folder.file("log"), 5));
    EXPECT_EQ(folder.read("log"), "12345");
    EXPECT_TRUE(rotateFileAbove(folder.file("log"), 4));
    EXPECT_EQ(folder.read("log.1"), "12345");
    EXPECT_FALSE(folder.read("log"));
    EXPECT_FALSE(rotateFileAbove(folder.file("log"), 4)) << "nothing there";
}

} // namespace
} // namespace tarnis
