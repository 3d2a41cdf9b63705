// Text for a file descriptor, whole blocks at a time: what zova-dis's
// source and trace writers write to standard output through.
#pragma once

#include "Ca65Writer.h"
#include "ConsoleView.h"

class DescriptorSink : public Ca65Sink {
public:
    explicit DescriptorSink(int fd) : m_fd(fd) {}
    bool Write(const char* text, size_t length) override {
        m_error = WriteAllTo(m_fd, text, length);
        return m_error == 0;
    }
    // errno of the failed write, 0 when none failed.
    int Error() const { return m_error; }

private:
    int m_fd;
    int m_error = 0;
};
