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
