/*
 * Checks how failures of file operations are classified and written out as JSON and as debug text.
 * A system error number has to map to a kind and stay visible next to it, while an error without
 * such a number carries a null os_code. The cases build IoFailure from a number, a kind or a
 * std::error_code, then move up to FileError, which nests one under source beside the path and the
 * operation.
 */
#include <cerrno>
#include <future>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "vey-common/src/error/file_error.hpp"
#include "vey-common/src/error/json.hpp"

namespace vey_common::error {
namespace {

TEST(IoFailure, OsErrorsMapBySymbolAndKeepTheirNumber) {
  struct Case {
    int number;
    std::string kind;
  };
  const std::vector<Case> cases = {
      {EACCES, "PermissionDenied"}, {EPERM, "PermissionDenied"},   {EMFILE, "TooManyOpenFiles"},
      {ENFILE, "TooManyOpenFiles"}, {ENOSPC, "StorageFull"},        {ENOENT, "NotFound"},
      {EAGAIN, "WouldBlock"},       {ECONNREFUSED, "ConnectionRefused"}, {EDQUOT, "QuotaExceeded"},
      {EOPNOTSUPP, "Unsupported"},  {ENOSYS, "Unsupported"},       {ENOTEMPTY, "DirectoryNotEmpty"},
      // Numbers the table does not name, including ones beyond its range and below 1.
      {ENOMSG, "Uncategorized"},    {EPROTO, "Uncategorized"},     {4242, "Uncategorized"},
      {0, "Uncategorized"},         {-3, "Uncategorized"},
  };
  for (const Case& c : cases) {
    const IoFailure failure = IoFailure::os(c.number);
    const Json form = json(failure);
    EXPECT_EQ(form["kind"], c.kind) << c.number;
    EXPECT_EQ(form["os_code"], c.number);
    const std::string suffix = " (os error " + std::to_string(c.number) + ")";
    const std::string message = form["message"];
    EXPECT_TRUE(message.ends_with(suffix)) << message;
    // A message made of the suffix alone would pass the check above, so the strict comparison
    // demands some text before the number, even for 0, -3 and 4242.
    EXPECT_GT(message.size(), suffix.size()) << message;
  }
  EXPECT_EQ(IoFailure::os(EACCES).message, "Permission denied (os error 13)");
}

TEST(IoFailure, ErrorsOfOurOwnKeepTheirKindAndHaveNoNumber) {
  const IoFailure eof = IoFailure::of(IoKind::UnexpectedEof);
  EXPECT_EQ(compact(json(eof)), R"({"kind":"UnexpectedEof","message":"unexpected end of file","os_code":null})");
  EXPECT_EQ(debug_text(eof), R"(IoFailure { kind: UnexpectedEof, os_code: None, message: "unexpected end of file" })");
  // A code of some other library's category is not an operating-system error either.
  const IoFailure future = IoFailure::of(std::make_error_code(std::future_errc::no_state));
  EXPECT_EQ(future.kind, IoKind::Other);
  EXPECT_FALSE(future.os_code.has_value());
  // The generic category counts as a system error too: the value of the code becomes the number,
  // so the result equals the one built from EACCES directly.
  EXPECT_EQ(IoFailure::of(std::error_code(EACCES, std::generic_category())), IoFailure::os(EACCES));
}

TEST(FileError, NamesThePathTheOperationAndTheFailure) {
  const std::filesystem::path path = "/data/settings.toml";
  // The path and the operation are bound first; what comes back is a callable that needs only the
  // error code.
  auto convert = FileError::at(path, FileOp::Write);
  const FileError error = convert(std::error_code(ENOSPC, std::system_category()));
  const Json form = json(error);
  EXPECT_EQ(form["op"], "Write");
  EXPECT_EQ(form["path"], "/data/settings.toml");
  EXPECT_EQ(form["source"]["kind"], "StorageFull");
  EXPECT_EQ(form["source"]["os_code"], ENOSPC);
  // Finding the text at position 0 pins the member order op, path, source, and kind as the first
  // member inside source, while the wording of the message stays open.
  EXPECT_EQ(compact(form).find(R"({"op":"Write","path":"/data/settings.toml","source":{"kind":"StorageFull",)"), 0u);

  // A path that is not UTF-8 turns the whole error into its debug text.
  const FileError bad = FileError{std::filesystem::path("/data/\xfe"), FileOp::Delete, IoFailure::os(EROFS)};
  const Json fallback = json(bad);
  ASSERT_TRUE(fallback.is_string());
  // The byte 0xfe cannot occur in UTF-8, and the debug text shows it as the four characters \xfe.
  // EROFS is 30 on both Linux and macOS.
  EXPECT_THAT(fallback.get<std::string>(),
              ::testing::StartsWith(R"(FileError { path: "/data/\xfe", op: Delete, source: IoFailure { kind: ReadOnlyFilesystem, os_code: Some(30), message: ")"));
}

TEST(FileOp, NamesInDeclarationOrder) {
  const std::vector<std::string> names = {"Create", "CreateDir", "Lock", "Read", "ReadDir", "Write", "Rename", "Delete"};
  // The index is cast straight to the enum, so moving or inserting an enumerator shifts the names
  // from that point on and fails here.
  for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(json(static_cast<FileOp>(i)), names[i]);
}

}  // namespace
}  // namespace vey_common::error
