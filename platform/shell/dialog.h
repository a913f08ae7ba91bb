#pragma once
// Native dialogs. Hosts implement DialogBackend (desktop: GTK dialogs; in tests and on the
// headless host: answers queued in the machine profile, see DialogQueue).
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace mykestrix::shell {

struct DialogFilter {
  std::string name;
  std::vector<std::string> extensions;
};

struct DialogRequest {
  enum class Kind { Message, Ask, Confirm, Open, Save };
  Kind kind = Kind::Message;
  std::string title;
  std::string message;
  std::string level = "info";  // "info", "warning", "error"
  std::string ok_label;
  std::string cancel_label;
  // Open and Save:
  bool directory = false;
  bool multiple = false;
  std::string default_path;
  std::vector<DialogFilter> filters;
};

std::string_view dialog_kind_name(DialogRequest::Kind kind);  // "message", "ask", ...

// The answer: Message -> null (or true); Ask/Confirm -> a boolean; Open -> null (cancelled),
// a path text or, with `multiple`, a list of path texts; Save -> null or a path text.
// The file dialogs speak Windows path text, as the Windows dialog does: the default path
// the pages give and the paths the user chooses are Windows paths, and the file scopes are
// checked against that form. A host whose dialog shows the folders of this machine maps the
// default path in with file_dialog_start and the chosen paths back with file_dialog_answer.
struct FileDialogStart {
  std::filesystem::path folder;  // a folder of this machine
  std::string name;              // the file name to offer or select; empty for none
};

// Where the dialog opens: the folder of an absolute default path (the path itself when it is a
// folder); a bare name or a relative path opens in the user's Documents, as on Windows; a
// folder that does not exist falls back to Documents too.
FileDialogStart file_dialog_start(const DialogRequest& request);

// The path the dialog answers for a path chosen on this machine: its Windows form when it lies
// on one of the machine's drives, else the path as it is (which no Windows-form scope admits).
std::string file_dialog_answer(const std::filesystem::path& chosen);

// The dialog's title when the page gives none, as the Windows dialogs name themselves.
std::string file_dialog_title(const DialogRequest& request);

class DialogBackend {
 public:
  virtual ~DialogBackend() = default;
  virtual std::expected<nlohmann::json, std::string> show(const DialogRequest& request) = 0;
};

// Answers from a queue folder (`<profile>/dialogs/`): each file "*.json" holds one answer
// {"kind": "ask", "answer": true}; files are taken in name order and removed when used. A
// queued answer of another kind than asked fails the dialog (the test that queued it is
// wrong); an empty queue answers "cancelled" (false or null) for ask/confirm/open/save and
// null for a message.
class DialogQueue final : public DialogBackend {
 public:
  explicit DialogQueue(std::filesystem::path folder);
  std::expected<nlohmann::json, std::string> show(const DialogRequest& request) override;
  const std::filesystem::path& folder() const { return folder_; }

 private:
  std::filesystem::path folder_;
};

}  // namespace mykestrix::shell
