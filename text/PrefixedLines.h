#pragma once

#include <ostream>
#include <streambuf>
#include <string>

// A stream that writes each of its lines to `out` after `prefix`: what one of several cameras
// says, each line saying which camera it is about.
class PrefixedLines : public std::ostream {
public:
    PrefixedLines(std::ostream& target, std::string prefix) : std::ostream(&buffer_), buffer_(target, std::move(prefix))
    {
    }

private:
    class Buffer : public std::streambuf {
    public:
        Buffer(std::ostream& target, std::string prefix) : out_(target), prefix_(std::move(prefix)) {}

    protected:
        int_type overflow(int_type character) override
        {
            if (traits_type::eq_int_type(character, traits_type::eof())) {
                return traits_type::not_eof(character);
            }
            if (atLineStart_) {
                out_ << prefix_;
            }
            out_.put(traits_type::to_char_type(character));
            atLineStart_ = traits_type::to_char_type(character) == '\n';
            return character;
        }
        int sync() override
        {
            out_.flush();
            return 0;
        }

    private:
        std::ostream& out_;
        std::string prefix_;
        bool atLineStart_ = true;
    };

    Buffer buffer_;
};
