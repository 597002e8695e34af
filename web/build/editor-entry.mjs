// The editor of the source pane, CodeMirror 6 from npm, bundled into editor.js when the page is
// built (esbuild): what edit.js uses of it, as window.CodeEditor.
import { basicSetup } from 'codemirror';
import { EditorView } from '@codemirror/view';
import { EditorState } from '@codemirror/state';
import { cpp } from '@codemirror/lang-cpp';
import { HighlightStyle, syntaxHighlighting } from '@codemirror/language';
import { lintGutter, setDiagnostics } from '@codemirror/lint';
import { tags } from '@lezer/highlight';

// The source pane's own colours (style.css), each at 4.5:1 or more on white and on its grey.
const colours = syntaxHighlighting(HighlightStyle.define([
  { tag: [tags.comment, tags.lineComment, tags.blockComment], color: '#57606a' },
  { tag: [tags.keyword, tags.controlKeyword, tags.operatorKeyword, tags.modifier],
    color: '#cf222e' },
  { tag: [tags.processingInstruction, tags.typeName, tags.standard(tags.name)],
    color: '#953800' },
  { tag: [tags.string, tags.character, tags.special(tags.string)], color: '#0a3069' },
  { tag: [tags.number, tags.bool, tags.null], color: '#0550ae' },
  { tag: [tags.function(tags.variableName), tags.definition(tags.variableName)],
    color: '#6639ba' },
]));

window.CodeEditor = { basicSetup, EditorView, EditorState, cpp, colours, lintGutter,
  setDiagnostics };
