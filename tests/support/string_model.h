// A std::string model of String for differential tests and fuzzing: the
// text each operation gives, and the buffer size the growth rule predicts.
#pragma once

#include <string>

class StringModel {
 public:
  const std::string& text() const { return text_; }
  // True when the last operation kept the buffer (so Text() must not move).
  bool reused() const { return reused_; }

  void Assign(const std::string& text) {
    Grow(text.size());
    text_ = text;
  }
  void AssignSuffix(size_t offset) {
    Keep();
    text_ = text_.substr(offset);
  }
  // Appends at most count characters of text, as Append(const char*, int).
  void Append(const std::string& text, int count) {
    std::string added = count <= 0 ? "" : text.substr(0, static_cast<size_t>(count));
    if (added.empty()) {
      Keep();
      return;
    }
    Grow(text_.size() + added.size());
    text_ += added;
  }
  void AppendSelf() { Append(text_, static_cast<int>(text_.size())); }
  void TrimLeft() {
    Keep();
    while (!text_.empty() && IsSpace(text_.front())) text_.erase(0, 1);
  }
  void TrimRight() {
    Keep();
    while (!text_.empty() && IsSpace(text_.back())) text_.pop_back();
  }
  void CollapseSpaces() {
    Keep();
    std::string collapsed;
    for (char c : text_) {
      if (!IsSpace(c)) {
        collapsed += c;
      } else if (!collapsed.empty() && collapsed.back() != ' ') {
        collapsed += ' ';
      }
    }
    if (!collapsed.empty() && collapsed.back() == ' ') collapsed.pop_back();
    text_ = collapsed;
  }
  void RemoveSpaces() {
    Keep();
    std::string kept;
    for (char c : text_) {
      if (!IsSpace(c)) kept += c;
    }
    text_ = kept;
  }
  void ToLower() {
    Keep();
    for (char& c : text_) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
  }
  void Empty() {
    size_ = 1;
    reused_ = false;
    text_.clear();
  }

  static bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
  }

 private:
  void Keep() { reused_ = true; }
  void Grow(size_t length) {
    reused_ = size_ > length;
    if (!reused_) size_ = length + 1;
  }

  std::string text_;
  size_t size_ = 1;
  bool reused_ = true;
};
