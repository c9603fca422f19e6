/*
 * Opens files through the platform layer by small index codes and turns every failing system call
 * into EFileError. FromCode supplies the message, using fixed texts for the end-of-file,
 * write-fault and invalid-parameter codes and the system's text for any other code. A TFile closes
 * its descriptor on destruction only when it owns it. Close leaves the handle at -1 and ownership
 * off, so a second Close or the destructor does nothing.
 */
#include "peres/tfile.h"

#include <array>

#include "platform/raw_file.h"

namespace ziv {

namespace {

// Codes 38 and 29 are the Windows codes the callers expect; the system's own
// table would give unrelated texts for them, so their texts live here.
constexpr const char* kEndOfFileText = "Reached the end of the file.";
constexpr const char* kWriteFaultText = "The system cannot write to the specified device.";

// Strips trailing bytes at or below space, and full stops, so "Access is denied.\r\n" becomes
// "Access is denied".
std::string TrimMessage(std::string text) {
  while (!text.empty()) {
    unsigned char last = static_cast<unsigned char>(text.back());
    if (last <= 32 || last == '.') {
      text.pop_back();
    } else {
      break;
    }
  }
  return text;
}

// Indexed by the constructor's creation and access arguments in the order the header lists them,
// so index 2 means open existing.
constexpr std::array<rawfile::Creation, 5> kCreations = {
    rawfile::Creation::kCreateAlways, rawfile::Creation::kCreateNew,
    rawfile::Creation::kOpenExisting, rawfile::Creation::kOpenAlways,
    rawfile::Creation::kTruncateExisting};
constexpr std::array<rawfile::Access, 3> kAccesses = {
    rawfile::Access::kRead, rawfile::Access::kWrite, rawfile::Access::kReadWrite};
constexpr int kSharingCount = 4;

// The Windows code for an invalid parameter, raised for indices outside the tables.
constexpr int kInvalidParameter = 87;

}  // namespace

EFileError EFileError::FromCode(int code) {
  std::string text;
  if (code == TFile::kEndOfFile) {
    text = kEndOfFileText;
  } else if (code == TFile::kWriteFault) {
    text = kWriteFaultText;
  } else if (code == kInvalidParameter) {
    text = "The parameter is incorrect.";
  } else {
    text = rawfile::ErrorText(code);
  }
  text = TrimMessage(text);
  // Reached when the system gives no text, or only blanks and full stops.
  if (text.empty()) text = "File I/O error " + std::to_string(code);
  return EFileError(code, text);
}

TFile::TFile(const std::string& path, int creation, int access, int sharing) {
  // Any index outside the tables raises the invalid-parameter error before anything is opened; the
  // sharing index is only range-checked.
  if (creation < 0 || creation >= static_cast<int>(kCreations.size()) || access < 0 ||
      access >= static_cast<int>(kAccesses.size()) || sharing < 0 || sharing >= kSharingCount) {
    throw EFileError::FromCode(kInvalidParameter);
  }
  rawfile::Result opened = rawfile::Open(path, kCreations[creation], kAccesses[access]);
  // A descriptor of 0 is a valid one on POSIX (standard input closed), so only a
  // negative value means failure here.
  if (opened.error != 0 || opened.value < 0) throw EFileError::FromCode(opened.error);
  handle_ = static_cast<int>(opened.value);
  ownsHandle_ = true;
}

TFile::TFile(int handle, bool ownsHandle) : handle_(handle), ownsHandle_(ownsHandle) {}

TFile::~TFile() { Close(); }

void TFile::Close() {
  if (ownsHandle_ && handle_ >= 0) rawfile::Close(handle_);
  handle_ = -1;
  ownsHandle_ = false;
}

int64_t TFile::Position() const {
  rawfile::Result r = rawfile::Position(handle_);
  if (r.error != 0) throw EFileError::FromCode(r.error);
  return r.value;
}

int64_t TFile::Size() const {
  rawfile::Result r = rawfile::Size(handle_);
  if (r.error != 0) throw EFileError::FromCode(r.error);
  return r.value;
}

void TFile::Seek(int64_t position) {
  rawfile::Result r = rawfile::Seek(handle_, position);
  if (r.error != 0) throw EFileError::FromCode(r.error);
}

size_t TFile::Read(void* buffer, size_t count) {
  rawfile::Result r = rawfile::Read(handle_, buffer, count);
  if (r.error != 0) throw EFileError::FromCode(r.error);
  return static_cast<size_t>(r.value);
}

void TFile::ReadExact(void* buffer, size_t count) {
  // A short read of any size, such as 10 bytes arriving of 16, is reported as the end of the file.
  if (Read(buffer, count) != count) throw EFileError::FromCode(kEndOfFile);
}

void TFile::WriteExact(const void* buffer, size_t count) {
  rawfile::Result r = rawfile::Write(handle_, buffer, count);
  // A failure with nothing written raises the system's code; any other count short of the request
  // raises the write-fault code.
  if (r.error != 0 && r.value == 0) throw EFileError::FromCode(r.error);
  if (static_cast<size_t>(r.value) != count) throw EFileError::FromCode(kWriteFault);
}

}  // namespace ziv
