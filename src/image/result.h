#pragma once

// The one way the core and the protocol report failure: a function returns a
// Result, which holds either its value or a Failure saying what failed and why.
// The window picks its fixed text by the failure's kind; the tool prints that
// text and then the detail.
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace qtx {

// The kind of a failure that needs no further sorting.
struct NoKind
{
    bool operator==(NoKind) const { return true; }
    bool operator!=(NoKind) const { return false; }
};

// What failed (`kind`, for a caller that chooses its own words by it) and why
// (`detail`, plain words: the step and what was found, "block 3: 0x15
// instead of the acknowledge").
template <typename Kind = NoKind>
struct Failure
{
    Kind kind{};
    std::string detail;
};

inline Failure<> Fail(std::string detail)
{
    return Failure<>{NoKind{}, std::move(detail)};
}

template <typename Kind>
Failure<Kind> Fail(Kind kind, std::string detail)
{
    return Failure<Kind>{kind, std::move(detail)};
}

// A value of type T, or the Failure that kept it from being made.
template <typename T = void, typename Kind = NoKind>
class [[nodiscard]] Result
{
public:
    Result(T value) : m_state(std::in_place_index<0>, std::move(value)) {}
    Result(Failure<Kind> failure) : m_state(std::in_place_index<1>, std::move(failure)) {}

    bool ok() const { return m_state.index() == 0; }
    explicit operator bool() const { return ok(); }

    // The value; only on success.
    const T &value() const & { return std::get<0>(m_state); }
    T &value() & { return std::get<0>(m_state); }
    T &&value() && { return std::get<0>(std::move(m_state)); }

    // What failed and why; only on failure.
    const Failure<Kind> &failure() const { return std::get<1>(m_state); }
    Kind kind() const { return failure().kind; }
    const std::string &detail() const { return failure().detail; }

private:
    std::variant<T, Failure<Kind>> m_state;
};

// Success with nothing to hand back, or the Failure.
template <typename Kind>
class [[nodiscard]] Result<void, Kind>
{
public:
    Result() = default;
    Result(Failure<Kind> failure) : m_failure(std::move(failure)) {}

    bool ok() const { return !m_failure; }
    explicit operator bool() const { return ok(); }

    const Failure<Kind> &failure() const { return *m_failure; }
    Kind kind() const { return failure().kind; }
    const std::string &detail() const { return failure().detail; }

private:
    std::optional<Failure<Kind>> m_failure;
};

}  // namespace qtx
