// The message reader: framing, and what it makes of broken framing.
#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "lsp/message_reader.h"

using namespace kelvara;

namespace {

// A reader over bytes given in pieces of at most `piece` bytes, as a pipe
// may give them.
t_message_reader reader_over(const std::string &bytes, std::size_t piece, std::size_t max = 1 << 20) {
  // The position sits behind a shared_ptr because the lambda is handed over by value and its own
  // captures are const: every copy of it then reads on from the same place. The bytes are captured
  // by copy, so the reader may outlive the caller's string.
  auto at = std::make_shared<std::size_t>(0);
  return t_message_reader(
      [bytes, piece, at](char *buf, std::size_t n) -> long {
        // At the end of the bytes k is 0, and that return value stands for the end of input. Ten
        // bytes in pieces of 7 come as 7, 3, then 0.
        const std::size_t k = std::min({n, piece, bytes.size() - *at});
        std::memcpy(buf, bytes.data() + *at, k);
        *at += k;
        return (long)k;
      },
      max);
}

// What the reader gives for bytes, to its end: each message's content, or
// "<no length>" / "<too large>".
std::vector<std::string> read_all(const std::string &bytes, std::size_t piece, std::size_t max = 1 << 20) {
  t_message_reader r = reader_over(bytes, piece, max);
  std::vector<std::string> out;
  std::string content;
  // The bound turns a reader that never reports its end into a test failure instead of a hang.
  for (int guard = 0; guard < 1000; guard++) {
    switch (r.next(&content)) {
      case READ_MESSAGE:
        out.push_back(content);
        break;
      case READ_NO_LENGTH:
        out.push_back("<no length>");
        break;
      case READ_TOO_LARGE:
        out.push_back("<too large>");
        break;
      case READ_NO_MEMORY:
        out.push_back("<no memory>");
        break;
      case READ_END:
        return out;
    }
  }
  ADD_FAILURE() << "the reader did not reach the end";
  return out;
}

// The length counts bytes, so {"a":1} is framed with 7.
std::string framed(const std::string &content) {
  return "Content-Length: " + std::to_string(content.size()) + "\r\n\r\n" + content;
}

struct t_case {
  const char *name;
  std::string bytes;
  std::vector<std::string> want;
  std::size_t max = 1 << 20;
};

TEST(MessageReader, FramesAndBrokenFraming) {
  // Raw strings: the \r\n in b is four characters, not a line break. Several cases below write the
  // length 7 by hand, so a must stay 7 bytes long.
  const std::string a = R"({"a":1})", b = R"({"b":"\r\n"})";
  // The length of 20 takes the 7 bytes of a and the 13 of "Content-Lengt". What remains, "h: 12"
  // and an empty line, is a header block without a length; then b's content runs into the next
  // header on one line, and a is still found there.
  const std::vector<t_case> cases = {
      {"two messages", framed(a) + framed(b), {a, b}},
      {"a content type and other headers", "Content-Type: application/vscode-jsonrpc; charset=utf-8\r\n" + framed(a), {a}},
      {"header names in any case, blanks around the value",
       "content-LENGTH:   7  \r\n\r\n" + a,
       {a}},
      {"bare LF header lines", "Content-Length: 7\n\n" + a + framed(b), {a, b}},
      {"empty lines between messages", "\r\n\r\n" + framed(a) + "\r\n" + framed(b), {a, b}},
      {"no Content-Length: skipped, the next one found", "Content-Type: x\r\n\r\n" + framed(b), {"<no length>", b}},
      {"a length that is not a number", "Content-Length: 12x\r\n\r\n" + framed(b), {"<no length>", b}},
      {"a negative length", "Content-Length: -5\r\n\r\n" + framed(b), {"<no length>", b}},
      {"a length too short: the next header is found in what is left",
       "Content-Length: 3\r\n\r\n" + a + framed(b),
       {"{\"a", b}},
      {"a length too long: the messages it swallowed are lost, the next is found",
       "Content-Length: 20\r\n\r\n" + a + framed(b) + framed(a),
       {a + "Content-Lengt", "<no length>", a}},
      {"a message past the limit is skipped unread", framed(std::string(100, 'x')) + framed(a), {"<too large>", a}, 50},
      {"a huge stated length at the end of the input", "Content-Length: 99999999999999\r\n\r\nabc", {"<too large>"}, 50},
      {"content cut short by the end is dropped", framed(a) + "Content-Length: 100\r\n\r\n{", {a}},
      {"a header cut short by the end", framed(a) + "Content-Len", {a}},
      {"an endless header line is cut, not kept whole", std::string(100000, 'h') + "\r\n\r\n" + framed(a),
       {"<no length>", a}},
      {"nothing at all", "", {}},
  };
  // Pieces of one byte split every header name and line ending across reads; the largest piece
  // leaves the amount to what the reader asks for.
  for (const t_case &c : cases)
    for (std::size_t piece : {std::size_t(1), std::size_t(7), std::size_t(1) << 16})
      EXPECT_EQ(read_all(c.bytes, piece, c.max), c.want) << c.name << ", read " << piece << " bytes at a time";
}

// Memory that runs out while a message's content is read (here: the byte
// source throws as a full pipe buffer would be taken in) loses that message
// alone; the reader passes over the rest of it and reads the next one.
TEST(MessageReader, AMessageThatMemoryRanOutForIsPassedOver) {
  const std::string big(200000, 'x'), a = R"({"a":1})";
  const std::string bytes = framed(big) + framed(a);
  // The header of big takes 26 bytes, so both limits lie inside its content: one near the start,
  // one about halfway.
  for (std::size_t fail_at : {std::size_t(40), std::size_t(100000)}) {
    std::size_t at = 0;
    bool failed = false;
    t_message_reader r(
        [&](char *buf, std::size_t n) -> long {
          // The throw comes once and before anything is copied, so no byte is lost and the next
          // call goes on from the same position.
          if (!failed && at >= fail_at) {
            failed = true;
            throw std::bad_alloc();
          }
          const std::size_t k = std::min({n, std::size_t(4096), bytes.size() - at});
          std::memcpy(buf, bytes.data() + at, k);
          at += k;
          return (long)k;
        },
        1 << 20);
    std::string content;
    EXPECT_EQ(r.next(&content), READ_NO_MEMORY) << fail_at;
    EXPECT_EQ(r.next(&content), READ_MESSAGE) << fail_at;
    EXPECT_EQ(content, a);
    // The end follows at once: the passed-over message is reported a single time and leaves no
    // remnant to be read as another.
    EXPECT_EQ(r.next(&content), READ_END);
  }
}

}  // namespace
