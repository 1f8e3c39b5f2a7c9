#include "filters/FilterExpression.h"

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

namespace {

// The match data and context of one thread, kept from find to find. The
// JIT stack is made the first time the default one is too small, as Qt
// does, and then serves every later find of the thread.
struct ExpressionMatchState
{
    pcre2_match_data_16 *data = pcre2_match_data_create_16(1, nullptr);
    pcre2_match_context_16 *context = pcre2_match_context_create_16(nullptr);
    pcre2_jit_stack_16 *stack = nullptr;

    ExpressionMatchState() = default;
    ExpressionMatchState(const ExpressionMatchState &) = delete;
    ExpressionMatchState &operator=(const ExpressionMatchState &) = delete;
    ~ExpressionMatchState()
    {
        pcre2_jit_stack_free_16(stack);
        pcre2_match_context_free_16(context);
        pcre2_match_data_free_16(data);
    }
};

// The same for patterns compiled for UTF-8.
struct AsciiMatchState
{
    pcre2_match_data_8 *data = pcre2_match_data_create_8(1, nullptr);
    pcre2_match_context_8 *context = pcre2_match_context_create_8(nullptr);
    pcre2_jit_stack_8 *stack = nullptr;

    AsciiMatchState() = default;
    AsciiMatchState(const AsciiMatchState &) = delete;
    AsciiMatchState &operator=(const AsciiMatchState &) = delete;
    ~AsciiMatchState()
    {
        pcre2_jit_stack_free_8(stack);
        pcre2_match_context_free_8(context);
        pcre2_match_data_free_8(data);
    }
};

} // namespace

FilterExpression::FilterExpression(const QString &pattern)
{
    int error = 0;
    PCRE2_SIZE offset = 0;
    // Qt compiles a pattern without options as UTF-16 and nothing else.
    pcre2_code_16 *code = pcre2_compile_16(reinterpret_cast<PCRE2_SPTR16>(pattern.utf16()),
                                           PCRE2_SIZE(pattern.size()), PCRE2_UTF, &error,
                                           &offset, nullptr);
    if (!code)
        return;
    // Without the JIT the interpreter finds the same.
    (void)pcre2_jit_compile_16(code, PCRE2_JIT_COMPLETE);
    m_code = std::shared_ptr<void>(code, [](void *p) {
        pcre2_code_free_16(static_cast<pcre2_code_16 *>(p));
    });
    // A pattern that is valid UTF-16 is valid UTF-8 as the same
    // characters; should the UTF-8 form not compile, texts take foundIn.
    const QByteArray utf8 = pattern.toUtf8();
    pcre2_code_8 *code8 = pcre2_compile_8(reinterpret_cast<PCRE2_SPTR8>(utf8.constData()),
                                          PCRE2_SIZE(utf8.size()), PCRE2_UTF, &error, &offset,
                                          nullptr);
    if (!code8)
        return;
    (void)pcre2_jit_compile_8(code8, PCRE2_JIT_COMPLETE);
    m_code8 = std::shared_ptr<void>(code8, [](void *p) {
        pcre2_code_free_8(static_cast<pcre2_code_8 *>(p));
    });
}

bool FilterExpression::foundIn(QStringView text) const
{
    if (!m_code)
        return false;
    thread_local ExpressionMatchState state;
    if (!state.data || !state.context)
        return false;
    static const char16_t empty[1] = {0};
    const auto *subject = reinterpret_cast<PCRE2_SPTR16>(text.isNull() ? empty : text.utf16());
    const auto *code = static_cast<const pcre2_code_16 *>(m_code.get());
    int result = pcre2_match_16(code, subject, PCRE2_SIZE(text.size()), 0, 0, state.data,
                                state.context);
    if (result == PCRE2_ERROR_JIT_STACKLIMIT && !state.stack) {
        state.stack = pcre2_jit_stack_create_16(32 * 1024, 512 * 1024, nullptr);
        if (state.stack) {
            pcre2_jit_stack_assign_16(state.context, nullptr, state.stack);
            result = pcre2_match_16(code, subject, PCRE2_SIZE(text.size()), 0, 0, state.data,
                                    state.context);
        }
    }
    // Zero: found, with more groups than the data has room for.
    return result >= 0;
}

bool FilterExpression::foundInAscii(QByteArrayView ascii) const
{
    if (!m_code8)
        return false;
    thread_local AsciiMatchState state;
    if (!state.data || !state.context)
        return false;
    static const char empty[1] = {0};
    const auto *subject = reinterpret_cast<PCRE2_SPTR8>(ascii.isNull() ? empty : ascii.data());
    const auto *code = static_cast<const pcre2_code_8 *>(m_code8.get());
    // ASCII is valid UTF-8: the check of every byte is left out.
    int result = pcre2_match_8(code, subject, PCRE2_SIZE(ascii.size()), 0, PCRE2_NO_UTF_CHECK,
                               state.data, state.context);
    if (result == PCRE2_ERROR_JIT_STACKLIMIT && !state.stack) {
        state.stack = pcre2_jit_stack_create_8(32 * 1024, 512 * 1024, nullptr);
        if (state.stack) {
            pcre2_jit_stack_assign_8(state.context, nullptr, state.stack);
            result = pcre2_match_8(code, subject, PCRE2_SIZE(ascii.size()), 0,
                                   PCRE2_NO_UTF_CHECK, state.data, state.context);
        }
    }
    return result >= 0;
}
