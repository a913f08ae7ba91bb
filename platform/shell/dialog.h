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
