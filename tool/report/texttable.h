// The tables the tool writes for the terminal: each column as wide as its
// widest cell on the screen, two blanks between columns, no blanks at the
// end of a line, the heading line bold when colours are wanted.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct TableColumn {
  std::string heading;
  bool rightAligned = false;
};

// The characters of a UTF-8 text, which its width on the screen is: every
// byte but those that continue a character.
std::size_t screenWidthOf(const std::string& text);

// The heading line, then a line a row; the cells are UTF-8, one a column.
std::string textTable(const std::vector<TableColumn>& columns,
                      const std::vector<std::vector<std::string>>& rows, bool colours);

// The same, each column at least as wide as `widths` holds, which then
// holds the widths laid out: for rows that come later in the same columns.
std::string textTable(const std::vector<TableColumn>& columns,
                      const std::vector<std::vector<std::string>>& rows, bool colours,
                      std::vector<std::size_t>& widths);

// One row laid out in those widths, as the table's rows are; a wider cell
// pushes the cells after it to the right.
std::string textTableRow(const std::vector<TableColumn>& columns,
                         const std::vector<std::string>& cells,
                         const std::vector<std::size_t>& widths);
