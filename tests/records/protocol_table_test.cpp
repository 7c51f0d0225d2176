#include "records/protocol_table.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "console/failure.h"
#include "records/record_samples.h"
#include "support/other_user.h"
#include "support/temp_dir.h"

namespace quaymark {
namespace {

using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

std::string Blanks(std::size_t count) { return std::string(count, ' '); }

struct CodecCase {
  const char* what;
  std::string name, path, upload, download;
  std::string bytes;  // the 192 bytes
};

TEST(ProtocolRecordTest, EncodesFieldsAtTheirOffsetsPaddedAndCut) {
  const std::string long_template(80, 'u');
  const CodecCase cases[] = {
      {"all empty", "", "", "", "", Blanks(192)},
      {"short name", "ZIP", "", "", "", "ZIP" + Blanks(189)},
      {"20-char name cut to 15", "ABCDEFGHIJKLMNOPQRST", "", "", "", "ABCDEFGHIJKLMNO" + Blanks(177)},
      {"80-char template cut to 72", "", "", long_template, "rz",
       Blanks(45) + std::string(72, 'u') + "rz" + Blanks(73)},
      {"every field, code page 437 bytes kept", "Z\x8e", "C:\\TOOLS", "sz %f", "rz\xb2",
       "Z\x8e" + Blanks(13) + "C:\\TOOLS" + Blanks(22) + "sz %f" + Blanks(67) + "rz\xb2" + Blanks(69) + Blanks(3)},
  };
  for (const CodecCase& c : cases) {
    SCOPED_TRACE(c.what);
    const ProtocolRecord record = ProtocolRecord::From(c.name, c.path, c.upload, c.download);
    ASSERT_EQ(record.Encode().size(), ProtocolRecord::kSize);
    EXPECT_EQ(record.Encode(), c.bytes);
    EXPECT_EQ(ProtocolRecord::Decode(c.bytes), record);
  }
}

TEST(ProtocolRecordTest, DecodesEveryFieldAtFullWidthIncludingTheMark) {
  std::string bytes;
  for (int i = 0; i < 192; ++i) bytes += static_cast<char>('!' + i % 90);
  bytes.replace(189, 3, "DEL");
  const ProtocolRecord record = ProtocolRecord::Decode(bytes);
  EXPECT_EQ(record.Name, bytes.substr(0, 15));
  EXPECT_EQ(record.ProgramPath, bytes.substr(15, 30));
  EXPECT_EQ(record.UploadCommand, bytes.substr(45, 72));
  EXPECT_EQ(record.DownloadCommand, bytes.substr(117, 72));
  EXPECT_EQ(record.DeletedMark, "DEL");
  EXPECT_EQ(record.Encode(), bytes);
  EXPECT_EQ(&record.Template(TemplateField::kUploadCommand), &record.UploadCommand);
  EXPECT_EQ(&record.Template(TemplateField::kDownloadCommand), &record.DownloadCommand);
}

class ProtocolTableTest : public ::testing::Test {
 protected:
  std::string Path() const { return dir_.PathOf("proto.cfg"); }
  TempDir dir_;
};

TEST_F(ProtocolTableTest, MissingFileIsCreatedEmpty) {
  ProtocolTable table = ProtocolTable::Open(Path());
  EXPECT_EQ(table.RecordCount(), 0);
  table.CloseProtocolTable();
  table.CloseProtocolTable();  // a second close does nothing
  EXPECT_EQ(ReadBytes(Path()), "");
}

TEST_F(ProtocolTableTest, CountsAndReadsFilesOfAnyLength) {
  struct LengthCase {
    std::size_t length;
    double count;
  };
  for (const LengthCase& c : {LengthCase{0, 0}, {191, 191 / 192.0}, {192, 1}, {200, 200 / 192.0}, {383, 383 / 192.0}}) {
    SCOPED_TRACE(c.length);
    std::string bytes;
    for (std::size_t i = 0; i < c.length; ++i) bytes += static_cast<char>('a' + i % 26);
    WriteBytes(Path(), bytes);
    ProtocolTable table = ProtocolTable::Open(Path());
    EXPECT_DOUBLE_EQ(table.RecordCount(), c.count);
    // Records 1 and 2 as far as the file holds them, the rest NUL; record 3
    // lies wholly beyond every one of these files.
    const std::string padded = bytes + std::string(3 * 192 - bytes.size(), '\0');
    for (int n = 1; n <= 3; ++n)
      EXPECT_EQ(table.ReadProtocolRecord(n).Encode(), padded.substr((n - 1) * 192, 192)) << "record " << n;
  }
}

TEST_F(ProtocolTableTest, WritesRecordsInPlaceAndGrowsTheFile) {
  WriteBytes(Path(), testing::SampleTable(2));
  {
    ProtocolTable table = ProtocolTable::Open(Path());
    table.WriteProtocolRecord(1, testing::SampleRecord(9));
    table.WriteProtocolRecord(4, testing::SampleRecord(4));
    EXPECT_DOUBLE_EQ(table.RecordCount(), 2);  // taken when opened
  }                                            // the destructor closes
  const std::string expected = testing::SampleRecord(9).Encode() + testing::SampleRecord(2).Encode() +
                               std::string(192, '\0') + testing::SampleRecord(4).Encode();
  EXPECT_EQ(ReadBytes(Path()), expected);
  EXPECT_DOUBLE_EQ(ProtocolTable::Open(Path()).RecordCount(), 4);
}

TEST_F(ProtocolTableTest, MovedTableKeepsTheFileOpen) {
  ProtocolTable first = ProtocolTable::Open(Path());
  ProtocolTable second = std::move(first);
  second.WriteProtocolRecord(1, testing::SampleRecord(1));
  first = std::move(second);
  first.WriteProtocolRecord(2, testing::SampleRecord(2));
  first.CloseProtocolTable();
  EXPECT_EQ(ReadBytes(Path()), testing::SampleTable(2));
}

TEST_F(ProtocolTableTest, ReadOnlyTableStillOpensForReading) {
  WriteBytes(Path(), testing::SampleTable(1));
  ASSERT_EQ(::chmod(Path().c_str(), 0444), 0);
  ProtocolTable table = ProtocolTable::Open(Path());
  EXPECT_EQ(table.ReadProtocolRecord(1), testing::SampleRecord(1));
}

// Where the kernel refuses the open for reading and writing (a table of
// another user in a shared directory under fs.protected_regular, or one
// that may only be written), no second open for writing gets round it:
// the table is read only, or refused as a file that may not be read.
TEST_F(ProtocolTableTest, ARefusedOpenIsNotMadeAgainForWriting) {
  WriteBytes(Path(), testing::SampleTable(1));
  ASSERT_EQ(::chmod(dir_.Path().c_str(), 0755), 0);
  testing::GiveTo(dir_.Path().c_str(), testing::Unprivileged());
  ASSERT_EQ(::chmod(Path().c_str(), 0200), 0);
  const std::string path = Path();
  EXPECT_EQ(0, testing::RunUnprivileged([&] {
              try {
                ProtocolTable table = ProtocolTable::Open(path);
                return 1;
              } catch (const Failure& failure) {
                return failure.Report() == "Permission denied" ? 0 : 2;
              }
            }))
      << "opened for writing after the kernel refused it";
  ASSERT_EQ(::chmod(Path().c_str(), 0600), 0);
  EXPECT_EQ(ReadBytes(Path()), testing::SampleTable(1));
}

TEST_F(ProtocolTableTest, FailuresCarryTheFileErrorText) {
  try {
    ProtocolTable::Open(dir_.PathOf("no such dir/proto.cfg"));
    FAIL() << "opened a table in a missing directory";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.Report(), "File not found");
  }
  WriteBytes(dir_.PathOf("plain"), "");
  try {
    ProtocolTable::Open(dir_.PathOf("plain/proto.cfg"));
    FAIL() << "opened a table below a plain file";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.Report(), "Path not found");
  }
}

// count + 1, rounded to the nearest whole number, a half to the even one.
TEST_F(ProtocolTableTest, NextRecordNumberFollowsTheLastWholeRecord) {
  struct NumberCase {
    std::int64_t length;
    std::int64_t number;
  };
  for (const NumberCase& c : {NumberCase{0, 1},
                              {95, 1},
                              {96, 2},
                              {97, 2},
                              {191, 2},
                              {192, 2},
                              {192 + 95, 2},
                              {192 + 96, 2},
                              {192 + 97, 3},
                              {2 * 192 + 96, 4}}) {
    SCOPED_TRACE(c.length);
    WriteBytes(Path(), std::string(static_cast<std::size_t>(c.length), 'x'));
    EXPECT_EQ(ProtocolTable::Open(Path()).NextRecordNumber(), c.number);
  }
}

// The largest length truncate gives the file at `path`: that of the file
// system, or of a 64-bit offset.
std::int64_t LargestFile(const std::string& path) {
  std::int64_t fits = 0, too_large = INT64_MAX;
  if (::truncate(path.c_str(), INT64_MAX) == 0) return INT64_MAX;
  while (too_large - fits > 1) {
    const std::int64_t middle = fits + (too_large - fits) / 2;
    (::truncate(path.c_str(), middle) == 0 ? fits : too_large) = middle;
  }
  return fits;
}

// A table that ends where no file can grow any more: a record added after
// it is refused with a failure, and the table keeps its length.
TEST_F(ProtocolTableTest, ARecordNoFileCanHoldIsRefusedAndTheTableKept) {
  WriteBytes(Path(), testing::SampleTable(1));
  const std::int64_t largest = LargestFile(Path());
  const std::int64_t length = largest / 192 * 192;
  ASSERT_EQ(::truncate(Path().c_str(), length), 0);
  struct stat status {};
  ASSERT_EQ(::stat(Path().c_str(), &status), 0);
  if (status.st_blocks * 512 > (16 << 20)) GTEST_SKIP() << "this file system has no sparse files";

  ProtocolTable table = ProtocolTable::Open(Path());
  EXPECT_EQ(table.WholeRecords(), length / 192);
  for (const std::int64_t number : {table.NextRecordNumber(), ProtocolTable::kMaxRecordNumber + 1}) {
    try {
      table.WriteProtocolRecord(number, testing::SampleRecord(2));
      ADD_FAILURE() << "wrote record " << number;
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.Report(), FileErrorText(EFBIG));
    }
  }
  EXPECT_THROW(table.ReadProtocolRecord(ProtocolTable::kMaxRecordNumber + 1), Failure);
  table.CloseProtocolTable();
  ASSERT_EQ(::stat(Path().c_str(), &status), 0);
  EXPECT_EQ(status.st_size, length);
  EXPECT_EQ(ProtocolTable::Open(Path()).ReadProtocolRecord(1), testing::SampleRecord(1));
}

TEST(ProtocolTablePathTest, FollowsTheConfigDir) {
  EXPECT_EQ(ProtocolTablePath(""), "proto.cfg");
  EXPECT_EQ(ProtocolTablePath("/etc/quaymark/"), "/etc/quaymark/proto.cfg");
}

// The shipped demo table must be whole records with blank marks, and each
// template may use a placeholder once only, since only the first is filled.
TEST(DemoTableTest, IsWholeRecordsWithEachPlaceholderOnce) {
  const auto bytes = ReadBytes(std::string(QUAYMARK_EXAMPLES_DIR) + "/proto.cfg");
  ASSERT_TRUE(bytes.has_value());
  ASSERT_FALSE(bytes->empty());
  ASSERT_EQ(bytes->size() % ProtocolRecord::kSize, 0u);
  for (std::size_t at = 0; at < bytes->size(); at += ProtocolRecord::kSize) {
    const ProtocolRecord record = ProtocolRecord::Decode(std::string_view(*bytes).substr(at, ProtocolRecord::kSize));
    SCOPED_TRACE(record.Name);
    EXPECT_NE(record.Name, std::string(15, ' '));
    EXPECT_EQ(record.DeletedMark, "   ");
    for (const std::string* command : {&record.UploadCommand, &record.DownloadCommand}) {
      EXPECT_EQ(command->back(), ' ') << "a template fills its whole field: " << *command;
      for (const char* placeholder : {"%p", "%s", "%f"}) {
        const std::size_t first = command->find(placeholder);
        EXPECT_TRUE(first == std::string::npos || command->find(placeholder, first + 1) == std::string::npos)
            << placeholder << " twice in " << *command;
      }
    }
  }
}

}  // namespace
}  // namespace quaymark
