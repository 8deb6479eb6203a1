#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include <QString>
#include <QtCore/qnamespace.h>

// The small conversions every page needs between the core's UTF-8 texts and
// Qt's, kept here once. Include from source files only: pages that still
// define their own copies in an unnamed namespace must not see these.
namespace tallyrook::ui {

inline QString qs(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

inline std::string str(const QString& text) {
    return text.toStdString();
}

// A path from a text of a dialog or an entry, without a detour through the locale.
inline std::filesystem::path to_path(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    return std::filesystem::path(
        std::u8string(reinterpret_cast<const char8_t*>(utf8.constData()), static_cast<std::size_t>(utf8.size())));
}

inline QString from_path(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return QString::fromUtf8(reinterpret_cast<const char*>(text.data()), static_cast<qsizetype>(text.size()));
}

inline bool is_enter(int key) {
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// An amount as the program shows money: the currency symbol, thousands separators, two decimals.
QString price(double amount);

// A whole number with thousands separators ("12,345").
QString thousands(long long value);

// "1 product", "12,345 products": the count with thousands separators and the
// noun, plural unless the count is 1 (an empty plural adds an "s").
QString count_text(long long count, const QString& singular, const QString& plural = QString());

} // namespace tallyrook::ui
