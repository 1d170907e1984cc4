#include "tool/report/texttable.h"

#include <fmt/color.h>
#include <fmt/format.h>

#include <algorithm>

namespace {

constexpr const char* kColumnGap = "  ";

std::string tableLine(const std::vector<TableColumn>& columns,
                      const std::vector<std::string>& cells,
                      const std::vector<std::size_t>& widths) {
  std::string line;
  for (std::size_t k = 0; k < cells.size(); ++k) {
    if (k > 0) line += kColumnGap;
    const std::string fill(widths[k] - std::min(widths[k], screenWidthOf(cells[k])), ' ');
    line += columns[k].rightAligned ? fill + cells[k] : cells[k] + fill;
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line + "\n";
}

}  // namespace

std::size_t screenWidthOf(const std::string& text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
  }));
}

std::string textTable(const std::vector<TableColumn>& columns,
                      const std::vector<std::vector<std::string>>& rows, bool colours) {
  std::vector<std::size_t> widths;
  return textTable(columns, rows, colours, widths);
}

std::string textTableRow(const std::vector<TableColumn>& columns,
                         const std::vector<std::string>& cells,
                         const std::vector<std::size_t>& widths) {
  return tableLine(columns, cells, widths);
}

std::string textTable(const std::vector<TableColumn>& columns,
                      const std::vector<std::vector<std::string>>& rows, bool colours,
                      std::vector<std::size_t>& widths) {
  std::vector<std::string> headings;
  widths.resize(columns.size(), 0);
  for (std::size_t k = 0; k < columns.size(); ++k) {
    headings.push_back(columns[k].heading);
    widths[k] = std::max(widths[k], screenWidthOf(columns[k].heading));
  }
  for (const std::vector<std::string>& row : rows) {
    for (std::size_t k = 0; k < widths.size(); ++k) {
      widths[k] = std::max(widths[k], screenWidthOf(row[k]));
    }
  }
  std::string heading = tableLine(columns, headings, widths);
  if (colours) {
    // Bold up to the line end, not past it.
    heading.pop_back();
    heading = fmt::format(fmt::emphasis::bold, "{}", heading) + "\n";
  }
  std::string text = heading;
  for (const std::vector<std::string>& row : rows) text += tableLine(columns, row, widths);
  return text;
}
