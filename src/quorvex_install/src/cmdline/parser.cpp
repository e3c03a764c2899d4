/*
 * Turns command-line arguments into values of the registered options. A parse first maps short
 * names to long ones, then walks the arguments once, passing each to an option or to the unnamed
 * list, and last checks that required options were set. Problems met in the walk are collected
 * while it goes on, so one parse can report several.
 */
#include "cmdline/parser.h"

namespace cmdline {

// The parser owns the options add_option created; copying is disabled, so each is deleted once.
parser::~parser() {
  for (auto& entry : options_) delete entry.second;
}

// Clears messages and unnamed arguments only; options keep values set by an earlier call.
bool parser::parse_arguments(int argc, const wchar_t* const* argv) {
  errors_.clear();
  unnamed_arguments_.clear();
  if (argc < 1) {
    errors_.push_back(L"argument number must be longer than 0");
    return false;
  }

  // An empty name marks a short character that two options claim.
  std::map<wchar_t, std::wstring> short_names;
  for (const auto& [name, option] : options_) {
    const wchar_t c = option->short_name();
    // add_option registers with short name 0, so its options are reachable by their long names
    // only.
    if (name.empty() || c == 0) continue;
    if (short_names.count(c) != 0) {
      short_names[c].clear();
      errors_.push_back(std::wstring(L"short option '") + c + L"' is ambiguous");
      return false;
    }
    short_names[c] = name;
  }

  // Looks a short character up, recording the message when it names nothing.
  auto lookup_short = [&](wchar_t c) -> const std::wstring* {
    const auto it = short_names.find(c);
    if (it == short_names.end()) {
      errors_.push_back(std::wstring(L"undefined short option: -") + c);
      return nullptr;
    }
    if (it->second.empty()) {
      errors_.push_back(std::wstring(L"ambiguous short option: -") + c);
      return nullptr;
    }
    return &it->second;
  };

  for (int i = 1; i < argc; ++i) {
    // A null argument is treated as empty text and ends up in the unnamed list.
    const std::wstring arg = argv[i] != nullptr ? argv[i] : L"";
    if (arg.compare(0, 2, L"--") == 0) {
      // Splits at the first equals sign, so "--url=a=b" gives the value "a=b".
      const size_t equals = arg.find(L'=', 2);
      if (equals != std::wstring::npos) {
        apply_value(arg.substr(2, equals - 2), arg.substr(equals + 1));
        continue;
      }
      const std::wstring name = arg.substr(2);
      const auto it = options_.find(name);
      if (it == options_.end()) {
        errors_.push_back(L"undefined option: --" + name);
      } else if (it->second->takes_value()) {
        // The next argument is taken as the value even if it starts with dashes, and the increment
        // keeps it from being parsed again.
        if (i + 1 < argc) {
          apply_value(name, argv[++i] != nullptr ? argv[i] : L"");
        } else {
          errors_.push_back(L"option needs value: --" + name);
        }
      } else {
        apply_flag(name);
      }
    } else if (arg.compare(0, 1, L"-") == 0) {
      if (arg.size() == 1) continue;
      // In "-abc", a and b can only be flags; c alone may take the next argument.
      for (size_t j = 1; j + 1 < arg.size(); ++j) {
        if (const std::wstring* name = lookup_short(arg[j])) apply_flag(*name);
      }
      const std::wstring* last = lookup_short(arg.back());
      if (last == nullptr) continue;
      // A last option with no argument left goes to apply_flag, which records that it needs a
      // value.
      if (i + 1 < argc && options_.at(*last)->takes_value()) {
        apply_value(*last, argv[++i] != nullptr ? argv[i] : L"");
      } else {
        apply_flag(*last);
      }
    } else {
      unnamed_arguments_.push_back(arg);
    }
  }

  // Options from add_option are all required, so one left out makes the parse return false even
  // though option_value still yields its default.
  for (const auto& [name, option] : options_) {
    if (!option->is_valid()) errors_.push_back(L"need option: --" + name);
  }
  return errors_.empty();
}

bool parser::is_present(const std::wstring& name) const {
  const auto it = options_.find(name);
  return it != options_.end() && it->second->is_set();
}

// Text that cannot be converted adds a message and leaves the option's earlier value and set mark
// as they were.
void parser::apply_value(const std::wstring& name, const std::wstring& text) {
  const auto it = options_.find(name);
  if (it == options_.end()) {
    errors_.push_back(L"undefined option: --" + name);
    return;
  }
  if (!it->second->set_value(text))
    errors_.push_back(L"option value is invalid: --" + name + L"=" + text);
}

void parser::apply_flag(const std::wstring& name) {
  const auto it = options_.find(name);
  if (it == options_.end()) {
    errors_.push_back(L"undefined option: --" + name);
    return;
  }
  if (!it->second->set_flag()) errors_.push_back(L"option needs value: --" + name);
}

}  // namespace cmdline
