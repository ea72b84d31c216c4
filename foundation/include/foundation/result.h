#pragma once

#include <string>
#include <utility>

// The outcome of a reader, loader or saver: ok, or the reason it failed.
// A reason says what was wrong ("file ends inside the header"); the caller
// adds the file name when it reports it. A missing file is its own kind of
// failure: the programs report it in their own words (or not at all).
class Result {
public:
    static Result success() { return Result(Kind::ok, {}); }
    static Result failure(std::string reason) { return Result(Kind::failed, std::move(reason)); }
    static Result missing(std::string reason) { return Result(Kind::missing, std::move(reason)); }

    bool ok() const { return kind_ == Kind::ok; }
    explicit operator bool() const { return ok(); }
    // The file could not be opened (absent, or not permitted).
    bool isMissing() const { return kind_ == Kind::missing; }
    // Empty when ok.
    const std::string& reason() const { return reason_; }

private:
    enum class Kind { ok, failed, missing };
    Result(Kind kind, std::string reason) : kind_(kind), reason_(std::move(reason)) {}

    Kind kind_;
    std::string reason_;
};
