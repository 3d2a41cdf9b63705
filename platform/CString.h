// 8-bit text as the program handles it: listing lines, paths, typed numbers.
// Every byte value survives unchanged (0xA0 fillers included); the text ends
// at its length, not at a zero byte, but c_str() is always zero-terminated.
#pragma once

#include <cstring>
#include <string>
#include <string_view>

class CString {
public:
    CString() = default;
    CString(const char* text) : m_text(text ? text : "") {}
    CString(const char* text, int length)
        : m_text(text && length > 0 ? std::string(text, size_t(length)) : std::string()) {}
    CString(std::string text) : m_text(std::move(text)) {}
    CString(std::string_view text) : m_text(text) {}
    CString(int count, char ch) : m_text(count > 0 ? size_t(count) : 0, ch) {}

    int GetLength() const { return int(m_text.size()); }
    bool IsEmpty() const { return m_text.empty(); }
    void Empty() { m_text.clear(); }

    // Outside the text, GetAt gives 0 and SetAt changes nothing.
    char GetAt(int index) const {
        return index >= 0 && size_t(index) < m_text.size() ? m_text[size_t(index)] : '\0';
    }
    char operator[](int index) const { return GetAt(index); }
    void SetAt(int index, char ch) {
        if (index >= 0 && size_t(index) < m_text.size())
            m_text[size_t(index)] = ch;
    }

    // Position of the first `ch` at or after `start`, or -1.
    int Find(char ch, int start = 0) const {
        if (start < 0 || size_t(start) >= m_text.size())
            return -1;
        size_t at = m_text.find(ch, size_t(start));
        return at == std::string::npos ? -1 : int(at);
    }
    int ReverseFind(char ch) const {
        size_t at = m_text.rfind(ch);
        return at == std::string::npos ? -1 : int(at);
    }
    CString Left(int count) const {
        if (count <= 0)
            return CString();
        return CString(m_text.substr(0, size_t(count)));
    }
    CString Right(int count) const {
        if (count <= 0)
            return CString();
        size_t n = size_t(count) < m_text.size() ? size_t(count) : m_text.size();
        return CString(m_text.substr(m_text.size() - n));
    }
    CString Mid(int first, int count) const {
        if (first < 0)
            first = 0;
        if (count <= 0 || size_t(first) >= m_text.size())
            return CString();
        return CString(m_text.substr(size_t(first), size_t(count)));
    }
    // Removes up to `count` characters at `index`; gives the new length.
    int Delete(int index, int count = 1) {
        if (index >= 0 && count > 0 && size_t(index) < m_text.size())
            m_text.erase(size_t(index), size_t(count));
        return GetLength();
    }
    // Inserts `ch` before position `index` (at the end when beyond it); gives the new length.
    int Insert(int index, char ch) {
        if (index < 0)
            index = 0;
        if (size_t(index) > m_text.size())
            index = int(m_text.size());
        m_text.insert(size_t(index), 1, ch);
        return GetLength();
    }
    void MakeUpper() {
        for (char& c : m_text)
            if (c >= 'a' && c <= 'z')
                c = char(c - 'a' + 'A');
    }

    CString& operator+=(const CString& other) {
        m_text += other.m_text;
        return *this;
    }
    CString& operator+=(const char* text) {
        if (text)
            m_text += text;
        return *this;
    }
    CString& operator+=(char ch) {
        m_text += ch;
        return *this;
    }
    void Append(const char* text, int length) {
        if (text && length > 0)
            m_text.append(text, size_t(length));
    }
    void Reserve(int capacity) {
        if (capacity > 0)
            m_text.reserve(size_t(capacity));
    }

    friend CString operator+(CString a, const CString& b) { return a += b; }
    friend CString operator+(CString a, const char* b) { return a += b; }
    friend CString operator+(CString a, char b) { return a += b; }
    friend bool operator==(const CString& a, const CString& b) { return a.m_text == b.m_text; }
    friend bool operator==(const CString& a, const char* b) { return a.m_text == (b ? b : ""); }

    const char* c_str() const { return m_text.c_str(); }
    operator const char*() const { return m_text.c_str(); }
    const std::string& str() const { return m_text; }
    std::string& str() { return m_text; }
    std::string_view view() const { return m_text; }

private:
    std::string m_text;
};
