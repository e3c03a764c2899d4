#pragma once
// Long command-line options over UTF-16 arguments. Options are typed objects
// registered by name; a parse fills them and collects messages instead of
// throwing, so a bad command line never stops the installer.
#include <cstdint>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

namespace cmdline {

// Text to value. Numbers must use the whole text (leading blanks allowed);
// anything else throws std::bad_cast.
template <typename T>
struct default_reader {
  T operator()(const std::wstring& text) const {
    // The stream happily reads "-1" into an unsigned number by wrapping it.
    if constexpr (std::is_unsigned_v<T>) {
      const size_t first = text.find_first_not_of(L" \t\r\n\v\f");
      if (first != std::wstring::npos && text[first] == L'-') throw std::bad_cast();
    }
    std::wistringstream in(text);
    T value{};
    in >> value;
    if (in.fail() || in.bad() || !in.eof()) throw std::bad_cast();
    return value;
  }
};

template <>
struct default_reader<std::wstring> {
  std::wstring operator()(const std::wstring& text) const { return text; }
};

// The label an option's type shows in its description.
template <typename T>
const wchar_t* type_label();
template <>
inline const wchar_t* type_label<int>() { return L"int"; }
template <>
inline const wchar_t* type_label<unsigned long long>() { return L"unsigned __int64"; }
template <>
inline const wchar_t* type_label<std::wstring>() { return L"string"; }

class parser {
 public:
  class option_base {
   public:
    virtual ~option_base() = default;
    virtual bool takes_value() const = 0;
    virtual bool set_value(const std::wstring& text) = 0;
    virtual bool set_flag() = 0;
    virtual bool is_set() const = 0;
    virtual bool is_valid() const = 0;
    virtual bool is_required() const = 0;
    virtual std::wstring name() const = 0;
    virtual wchar_t short_name() const = 0;
    virtual std::wstring description() const = 0;
    virtual std::wstring short_description() const = 0;
  };

  template <typename T>
  class option_with_value : public option_base {
   public:
    option_with_value(const std::wstring& name, wchar_t short_name, bool required,
                      const T& default_value, const std::wstring& description)
        : name_(name),
          short_name_(short_name),
          required_(required),
          description_(annotated(description, required, default_value)),
          default_value_(default_value),
          actual_value_(default_value) {}

    bool takes_value() const override { return true; }
    bool set_value(const std::wstring& text) override {
      try {
        actual_value_ = read(text);
      } catch (const std::exception&) {
        return false;
      }
      has_ = true;
      return true;
    }
    bool set_flag() override { return false; }
    bool is_set() const override { return has_; }
    bool is_valid() const override { return !required_ || has_; }
    bool is_required() const override { return required_; }
    std::wstring name() const override { return name_; }
    wchar_t short_name() const override { return short_name_; }
    std::wstring description() const override { return description_; }
    std::wstring short_description() const override {
      return L"--" + name_ + L"=" + type_label<T>();
    }

    virtual T read(const std::wstring& text) = 0;

    const T& value() const { return actual_value_; }

   private:
    static std::wstring annotated(const std::wstring& description, bool required,
                                  const T& default_value) {
      std::wostringstream out;
      out << description << L" (" << type_label<T>();
      if (!required) out << L" [=" << default_value << L"]";
      out << L")";
      return out.str();
    }

    std::wstring name_;
    wchar_t short_name_;
    bool required_;
    std::wstring description_;
    bool has_ = false;
    T default_value_;
    T actual_value_;
  };

  template <typename T, typename Reader = default_reader<T>>
  class option_with_value_with_reader : public option_with_value<T> {
   public:
    using option_with_value<T>::option_with_value;
    T read(const std::wstring& text) override { return Reader()(text); }
  };

  parser() = default;
  ~parser();
  parser(const parser&) = delete;
  parser& operator=(const parser&) = delete;

  // Registers a required option of type T with no short name; false when the
  // name is taken already.
  template <typename T>
  bool add_option(const std::wstring& name, const std::wstring& description,
                  const T& default_value = T()) {
    if (options_.count(name) != 0) return false;
    options_[name] =
        new option_with_value_with_reader<T>(name, 0, true, default_value, description);
    return true;
  }

  // argv[0] is the program. True when the parse recorded no message.
  bool parse_arguments(int argc, const wchar_t* const* argv);

  bool is_present(const std::wstring& name) const;

  // The value of a registered option of type T (its default when not given);
  // nothing when no option of that name and type exists.
  template <typename T>
  std::optional<T> option_value(const std::wstring& name) const {
    const auto it = options_.find(name);
    if (it == options_.end()) return std::nullopt;
    const auto* option = dynamic_cast<const option_with_value<T>*>(it->second);
    if (option == nullptr) return std::nullopt;
    return option->value();
  }

  void apply_value(const std::wstring& name, const std::wstring& text);
  void apply_flag(const std::wstring& name);

  const std::vector<std::wstring>& errors() const { return errors_; }
  const std::vector<std::wstring>& unnamed_arguments() const { return unnamed_arguments_; }

 private:
  std::map<std::wstring, option_base*> options_;
  std::vector<std::wstring> unnamed_arguments_;
  std::vector<std::wstring> errors_;
};

}  // namespace cmdline
