// The editor of the source pane, CodeMirror 6 from npm, bundled into editor.js when the page is
// built (esbuild): what edit.js uses of it, as window.CodeEditor.
import { basicSetup } from 'codemirror';
import { EditorView } from '@codemirror/view';
import { EditorState } from '@codemirror/state';
import { cpp } from '@codemirror/lang-cpp';
import { lintGutter, setDiagnostics } from '@codemirror/lint';

window.CodeEditor = { basicSetup, EditorView, EditorState, cpp, lintGutter, setDiagnostics };
