// A std::string model of String for differential tests and fuzzing: the
// text each operation gives, the buffer size the growth rule predicts, and
// the one table of operations both apply.
#pragma once

#include <cctype>
#include <string>

#include "misc/text_string.h"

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

  // libc's classification in the C locale, which the test and fuzz programs
  // keep: the six bytes space, \t, \n, \v, \f and \r.
  static bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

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

// The operations that the differential test and the fuzz target apply to a
// String and the model alike. Source supplies what an operation needs:
// Text() a text without NUL, Count() a count for Append (may be <= 0), and
// Offset(limit) a number from 0 to limit.
struct StringOps {
  String s;
  StringModel model;
  String other;
  std::string otherText;

  static constexpr int kCount = 14;

  // Applies operation op (0 to kCount - 1).
  template <typename Source>
  void Apply(int op, Source& source) {
    switch (op) {
      case 0: {
        std::string t = source.Text();
        s = t.c_str();
        model.Assign(t);
        break;
      }
      case 1:
        s = other;
        model.Assign(otherText);
        break;
      case 2: {
        std::string t = source.Text();
        int count = source.Count();
        s.Append(t.c_str(), count);
        model.Append(t, count);
        break;
      }
      case 3: {
        size_t offset = source.Offset(model.text().size());
        int count = source.Count();
        std::string piece = model.text().substr(offset);
        s.Append(s.Text() + offset, count);
        model.Append(piece, count);
        break;
      }
      case 4:
        s.Append(s);
        model.AppendSelf();
        break;
      case 5: {
        size_t offset = source.Offset(model.text().size());
        s = s.Text() + offset;
        model.AssignSuffix(offset);
        break;
      }
      case 6:
        s.TrimLeft();
        model.TrimLeft();
        break;
      case 7:
        s.TrimRight();
        model.TrimRight();
        break;
      case 8:
        s.Trim();
        model.TrimRight();
        model.TrimLeft();
        break;
      case 9:
        s.CollapseSpaces();
        model.CollapseSpaces();
        break;
      case 10:
        s.RemoveSpaces();
        model.RemoveSpaces();
        break;
      case 11:
        s.ToLower();
        model.ToLower();
        break;
      case 12:
        s.Empty();
        model.Empty();
        break;
      default:
        otherText = source.Text();
        other = otherText.c_str();
        s.Append(other);
        model.Append(otherText, static_cast<int>(otherText.size()));
        break;
    }
  }
};
