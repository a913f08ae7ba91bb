// Native dialogs through GTK, or, when a queue folder is given (tests), the queued answers.
// File dialogs take and answer Windows path text, as the Windows dialogs do.
#include "platform/shell/gtk/host_impl.h"

namespace mykestrix::shell::gtk {
namespace {

GtkMessageType message_type(const std::string& level) {
  if (level == "warning") return GTK_MESSAGE_WARNING;
  if (level == "error") return GTK_MESSAGE_ERROR;
  return GTK_MESSAGE_INFO;
}

nlohmann::json run_message_dialog(const DialogRequest& request) {
  using Kind = DialogRequest::Kind;
  const GtkMessageType type = request.kind == Kind::Message ? message_type(request.level) : GTK_MESSAGE_QUESTION;
  GtkWidget* dialog =
      gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, type, GTK_BUTTONS_NONE, "%s", request.message.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), request.title.c_str());
  gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
  auto label = [](const std::string& given, const char* fallback) { return given.empty() ? fallback : given.c_str(); };
  if (request.kind == Kind::Message) {
    gtk_dialog_add_button(GTK_DIALOG(dialog), label(request.ok_label, "_OK"), GTK_RESPONSE_ACCEPT);
  } else {
    const bool ask = request.kind == Kind::Ask;
    gtk_dialog_add_button(GTK_DIALOG(dialog), label(request.cancel_label, ask ? "_No" : "_Cancel"),
                          GTK_RESPONSE_REJECT);
    gtk_dialog_add_button(GTK_DIALOG(dialog), label(request.ok_label, ask ? "_Yes" : "_OK"), GTK_RESPONSE_ACCEPT);
  }
  // Enter takes the OK or Yes button, as in a Windows message box; Escape cancels.
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  const int response = gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  if (request.kind == Kind::Message) return nullptr;
  return response == GTK_RESPONSE_ACCEPT;
}

nlohmann::json run_file_dialog(const DialogRequest& request) {
  const bool save = request.kind == DialogRequest::Kind::Save;
  const GtkFileChooserAction action = save                ? GTK_FILE_CHOOSER_ACTION_SAVE
                                      : request.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                          : GTK_FILE_CHOOSER_ACTION_OPEN;
  const std::string title = file_dialog_title(request);
  GtkWidget* dialog = gtk_file_chooser_dialog_new(title.c_str(), nullptr, action, "_Cancel", GTK_RESPONSE_CANCEL,
                                                  save ? "_Save" : "_Open", GTK_RESPONSE_ACCEPT, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_select_multiple(chooser, !save && request.multiple);
  if (save) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  // The pages give and take Windows paths; this dialog shows the folders of this machine.
  const FileDialogStart start = file_dialog_start(request);
  gtk_file_chooser_set_current_folder(chooser, start.folder.c_str());
  if (!start.name.empty()) {
    if (save) {
      gtk_file_chooser_set_current_name(chooser, start.name.c_str());
    } else {
      gtk_file_chooser_select_filename(chooser, (start.folder / start.name).c_str());
    }
  }
  for (const auto& filter : request.filters) {
    GtkFileFilter* gtk_filter = gtk_file_filter_new();
    gtk_file_filter_set_name(gtk_filter, filter.name.c_str());
    for (const auto& extension : filter.extensions) {
      gtk_file_filter_add_pattern(gtk_filter, ("*." + extension).c_str());
    }
    gtk_file_chooser_add_filter(chooser, gtk_filter);  // takes the filter
  }

  nlohmann::json answer = nullptr;
  if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
    GSList* files = gtk_file_chooser_get_filenames(chooser);
    nlohmann::json paths = nlohmann::json::array();
    for (GSList* it = files; it; it = it->next) {
      paths.push_back(file_dialog_answer(static_cast<const char*>(it->data)));
      g_free(it->data);
    }
    g_slist_free(files);
    if (!save && request.multiple) {
      answer = std::move(paths);
    } else if (!paths.empty()) {
      answer = paths.front();
    }
  }
  gtk_widget_destroy(dialog);
  return answer;
}

class GtkDialogs final : public DialogBackend {
 public:
  GtkDialogs(GtkHost::Impl& host, std::optional<std::filesystem::path> queue) : host_(host) {
    if (queue) queue_.emplace(std::move(*queue));
  }

  std::expected<nlohmann::json, std::string> show(const DialogRequest& request) override {
    if (queue_) return queue_->show(request);
    if (!host_.on_main_thread() && !host_.running)
      return std::unexpected(std::string("the application is not running"));
    // The request is copied: a caller that gave up must not leave the queued call a dangling one.
    auto answer = run_on_main_thread<nlohmann::json>(host_, [request] { return run(request); });
    if (!answer) return std::unexpected(std::string("the application ended before the dialog was shown"));
    return std::move(*answer);
  }

 private:
  static nlohmann::json run(const DialogRequest& request) {
    using Kind = DialogRequest::Kind;
    if (request.kind == Kind::Open || request.kind == Kind::Save) return run_file_dialog(request);
    return run_message_dialog(request);
  }

  GtkHost::Impl& host_;
  std::optional<DialogQueue> queue_;
};

}  // namespace

std::unique_ptr<DialogBackend> make_gtk_dialogs(GtkHost::Impl& host, std::optional<std::filesystem::path> queue) {
  return std::make_unique<GtkDialogs>(host, std::move(queue));
}

}  // namespace mykestrix::shell::gtk
