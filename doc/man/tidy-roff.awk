# Moves or drops the paragraph macros scdoc writes where mandoc -Tlint
# finds no paragraph to begin: right after a heading, right before one, a
# second one in a row (dropped; every reader skips them anyway), and one
# that closes an indented entry, which goes after the entry's end so that
# the entries keep the blank line between them.
function heading(line) { return line ~ /^\.(SH|SS|TH)( |$)/ }
function paragraph(line) { return line ~ /^\.(P|PP|LP)$/ }
{
  if (paragraph($0)) {
    if (!heading(previous) && !paragraph(previous) && previous != "") pending = 1
    previous = $0
    next
  }
  if (pending && $0 ~ /^\.RE( |$)/) {
    print
    next
  }
  if (pending && !heading($0)) print ".P"
  pending = 0
  print
  previous = $0
}
