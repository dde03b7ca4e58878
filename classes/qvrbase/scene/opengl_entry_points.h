// opengl_entry_points.h - the entry-point tables of the binding: return type, name, parameters.
// Read only by opengl.h and opengl.cpp, which turn each table into pointers and their loading.
#pragma once

// OpenGL 1.1, taken from the OpenGL library itself.
#define QVR_GL_CORE_ENTRY_POINTS(X) \
  X(void, glAccum, (GLenum op, GLfloat value)) \
  X(void, glAlphaFunc, (GLenum func, GLclampf ref)) \
  X(GLboolean, glAreTexturesResident, (GLsizei n, const GLuint* textures, GLboolean* residences)) \
  X(void, glArrayElement, (GLint i)) \
  X(void, glBegin, (GLenum mode)) \
  X(void, glBindTexture, (GLenum target, GLuint texture)) \
  X(void, glBitmap, (GLsizei width, GLsizei height, GLfloat xorig, GLfloat yorig, GLfloat xmove, GLfloat ymove, const GLubyte* bitmap)) \
  X(void, glBlendFunc, (GLenum sfactor, GLenum dfactor)) \
  X(void, glCallList, (GLuint list)) \
  X(void, glCallLists, (GLsizei n, GLenum type, const GLvoid* lists)) \
  X(void, glClear, (GLbitfield mask)) \
  X(void, glClearAccum, (GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha)) \
  X(void, glClearColor, (GLclampf red, GLclampf green, GLclampf blue, GLclampf alpha)) \
  X(void, glClearDepth, (GLclampd depth)) \
  X(void, glClearIndex, (GLfloat c)) \
  X(void, glClearStencil, (GLint s)) \
  X(void, glClipPlane, (GLenum plane, const GLdouble* equation)) \
  X(void, glColor3b, (GLbyte red, GLbyte green, GLbyte blue)) \
  X(void, glColor3bv, (const GLbyte* v)) \
  X(void, glColor3d, (GLdouble red, GLdouble green, GLdouble blue)) \
  X(void, glColor3dv, (const GLdouble* v)) \
  X(void, glColor3f, (GLfloat red, GLfloat green, GLfloat blue)) \
  X(void, glColor3fv, (const GLfloat* v)) \
  X(void, glColor3i, (GLint red, GLint green, GLint blue)) \
  X(void, glColor3iv, (const GLint* v)) \
  X(void, glColor3s, (GLshort red, GLshort green, GLshort blue)) \
  X(void, glColor3sv, (const GLshort* v)) \
  X(void, glColor3ub, (GLubyte red, GLubyte green, GLubyte blue)) \
  X(void, glColor3ubv, (const GLubyte* v)) \
  X(void, glColor3ui, (GLuint red, GLuint green, GLuint blue)) \
  X(void, glColor3uiv, (const GLuint* v)) \
  X(void, glColor3us, (GLushort red, GLushort green, GLushort blue)) \
  X(void, glColor3usv, (const GLushort* v)) \
  X(void, glColor4b, (GLbyte red, GLbyte green, GLbyte blue, GLbyte alpha)) \
  X(void, glColor4bv, (const GLbyte* v)) \
  X(void, glColor4d, (GLdouble red, GLdouble green, GLdouble blue, GLdouble alpha)) \
  X(void, glColor4dv, (const GLdouble* v)) \
  X(void, glColor4f, (GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha)) \
  X(void, glColor4fv, (const GLfloat* v)) \
  X(void, glColor4i, (GLint red, GLint green, GLint blue, GLint alpha)) \
  X(void, glColor4iv, (const GLint* v)) \
  X(void, glColor4s, (GLshort red, GLshort green, GLshort blue, GLshort alpha)) \
  X(void, glColor4sv, (const GLshort* v)) \
  X(void, glColor4ub, (GLubyte red, GLubyte green, GLubyte blue, GLubyte alpha)) \
  X(void, glColor4ubv, (const GLubyte* v)) \
  X(void, glColor4ui, (GLuint red, GLuint green, GLuint blue, GLuint alpha)) \
  X(void, glColor4uiv, (const GLuint* v)) \
  X(void, glColor4us, (GLushort red, GLushort green, GLushort blue, GLushort alpha)) \
  X(void, glColor4usv, (const GLushort* v)) \
  X(void, glColorMask, (GLboolean red, GLboolean green, GLboolean blue, GLboolean alpha)) \
  X(void, glColorMaterial, (GLenum face, GLenum mode)) \
  X(void, glColorPointer, (GLint size, GLenum type, GLsizei stride, const GLvoid* pointer)) \
  X(void, glCopyPixels, (GLint x, GLint y, GLsizei width, GLsizei height, GLenum type)) \
  X(void, glCopyTexImage1D, (GLenum target, GLint level, GLenum internalFormat, GLint x, GLint y, GLsizei width, GLint border)) \
  X(void, glCopyTexImage2D, (GLenum target, GLint level, GLenum internalFormat, GLint x, GLint y, GLsizei width, GLsizei height, GLint border)) \
  X(void, glCopyTexSubImage1D, (GLenum target, GLint level, GLint xoffset, GLint x, GLint y, GLsizei width)) \
  X(void, glCopyTexSubImage2D, (GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint x, GLint y, GLsizei width, GLsizei height)) \
  X(void, glCullFace, (GLenum mode)) \
  X(void, glDeleteLists, (GLuint list, GLsizei range)) \
  X(void, glDeleteTextures, (GLsizei n, const GLuint* textures)) \
  X(void, glDepthFunc, (GLenum func)) \
  X(void, glDepthMask, (GLboolean flag)) \
  X(void, glDepthRange, (GLclampd zNear, GLclampd zFar)) \
  X(void, glDisable, (GLenum cap)) \
  X(void, glDisableClientState, (GLenum array)) \
  X(void, glDrawArrays, (GLenum mode, GLint first, GLsizei count)) \
  X(void, glDrawBuffer, (GLenum mode)) \
  X(void, glDrawElements, (GLenum mode, GLsizei count, GLenum type, const GLvoid* indices)) \
  X(void, glDrawPixels, (GLsizei width, GLsizei height, GLenum format, GLenum type, const GLvoid* pixels)) \
  X(void, glEdgeFlag, (GLboolean flag)) \
  X(void, glEdgeFlagPointer, (GLsizei stride, const GLvoid* pointer)) \
  X(void, glEdgeFlagv, (const GLboolean* flag)) \
  X(void, glEnable, (GLenum cap)) \
  X(void, glEnableClientState, (GLenum array)) \
  X(void, glEnd, ()) \
  X(void, glEndList, ()) \
  X(void, glEvalCoord1d, (GLdouble u)) \
  X(void, glEvalCoord1f, (GLfloat u)) \
  X(void, glEvalCoord2d, (GLdouble u, GLdouble v)) \
  X(void, glEvalCoord2f, (GLfloat u, GLfloat v)) \
  X(void, glEvalMesh1, (GLenum mode, GLint i1, GLint i2)) \
  X(void, glEvalMesh2, (GLenum mode, GLint i1, GLint i2, GLint j1, GLint j2)) \
  X(void, glEvalPoint1, (GLint i)) \
  X(void, glEvalPoint2, (GLint i, GLint j)) \
  X(void, glFeedbackBuffer, (GLsizei size, GLenum type, GLfloat* buffer)) \
  X(void, glFinish, ()) \
  X(void, glFlush, ()) \
  X(void, glFogf, (GLenum pname, GLfloat param)) \
  X(void, glFogfv, (GLenum pname, const GLfloat* params)) \
  X(void, glFogi, (GLenum pname, GLint param)) \
  X(void, glFogiv, (GLenum pname, const GLint* params)) \
  X(void, glFrontFace, (GLenum mode)) \
  X(void, glFrustum, (GLdouble left, GLdouble right, GLdouble bottom, GLdouble top, GLdouble zNear, GLdouble zFar)) \
  X(GLuint, glGenLists, (GLsizei range)) \
  X(void, glGenTextures, (GLsizei n, GLuint* textures)) \
  X(void, glGetBooleanv, (GLenum pname, GLboolean* params)) \
  X(void, glGetClipPlane, (GLenum plane, GLdouble* equation)) \
  X(void, glGetDoublev, (GLenum pname, GLdouble* params)) \
  X(GLenum, glGetError, ()) \
  X(void, glGetFloatv, (GLenum pname, GLfloat* params)) \
  X(void, glGetIntegerv, (GLenum pname, GLint* params)) \
  X(void, glGetLightfv, (GLenum light, GLenum pname, GLfloat* params)) \
  X(void, glGetLightiv, (GLenum light, GLenum pname, GLint* params)) \
  X(void, glGetMaterialfv, (GLenum face, GLenum pname, GLfloat* params)) \
  X(void, glGetMaterialiv, (GLenum face, GLenum pname, GLint* params)) \
  X(void, glGetPixelMapfv, (GLenum map, GLfloat* values)) \
  X(void, glGetPointerv, (GLenum pname, GLvoid** params)) \
  X(void, glGetPolygonStipple, (GLubyte* mask)) \
  X(const GLubyte*, glGetString, (GLenum name)) \
  X(void, glGetTexEnvfv, (GLenum target, GLenum pname, GLfloat* params)) \
  X(void, glGetTexEnviv, (GLenum target, GLenum pname, GLint* params)) \
  X(void, glGetTexGenfv, (GLenum coord, GLenum pname, GLfloat* params)) \
  X(void, glGetTexGeniv, (GLenum coord, GLenum pname, GLint* params)) \
  X(void, glGetTexImage, (GLenum target, GLint level, GLenum format, GLenum type, GLvoid* pixels)) \
  X(void, glGetTexLevelParameterfv, (GLenum target, GLint level, GLenum pname, GLfloat* params)) \
  X(void, glGetTexLevelParameteriv, (GLenum target, GLint level, GLenum pname, GLint* params)) \
  X(void, glGetTexParameterfv, (GLenum target, GLenum pname, GLfloat* params)) \
  X(void, glGetTexParameteriv, (GLenum target, GLenum pname, GLint* params)) \
  X(void, glHint, (GLenum target, GLenum mode)) \
  X(void, glIndexMask, (GLuint mask)) \
  X(void, glIndexf, (GLfloat c)) \
  X(void, glIndexi, (GLint c)) \
  X(void, glInitNames, ()) \
  X(void, glInterleavedArrays, (GLenum format, GLsizei stride, const GLvoid* pointer)) \
  X(GLboolean, glIsEnabled, (GLenum cap)) \
  X(GLboolean, glIsList, (GLuint list)) \
  X(GLboolean, glIsTexture, (GLuint texture)) \
  X(void, glLightModelf, (GLenum pname, GLfloat param)) \
  X(void, glLightModelfv, (GLenum pname, const GLfloat* params)) \
  X(void, glLightModeli, (GLenum pname, GLint param)) \
  X(void, glLightModeliv, (GLenum pname, const GLint* params)) \
  X(void, glLightf, (GLenum light, GLenum pname, GLfloat param)) \
  X(void, glLightfv, (GLenum light, GLenum pname, const GLfloat* params)) \
  X(void, glLighti, (GLenum light, GLenum pname, GLint param)) \
  X(void, glLightiv, (GLenum light, GLenum pname, const GLint* params)) \
  X(void, glLineStipple, (GLint factor, GLushort pattern)) \
  X(void, glLineWidth, (GLfloat width)) \
  X(void, glListBase, (GLuint base)) \
  X(void, glLoadIdentity, ()) \
  X(void, glLoadMatrixd, (const GLdouble* m)) \
  X(void, glLoadMatrixf, (const GLfloat* m)) \
  X(void, glLoadName, (GLuint name)) \
  X(void, glLogicOp, (GLenum opcode)) \
  X(void, glMap1f, (GLenum target, GLfloat u1, GLfloat u2, GLint stride, GLint order, const GLfloat* points)) \
  X(void, glMap2f, (GLenum target, GLfloat u1, GLfloat u2, GLint ustride, GLint uorder, GLfloat v1, GLfloat v2, GLint vstride, GLint vorder, const GLfloat* points)) \
  X(void, glMapGrid1f, (GLint un, GLfloat u1, GLfloat u2)) \
  X(void, glMapGrid2f, (GLint un, GLfloat u1, GLfloat u2, GLint vn, GLfloat v1, GLfloat v2)) \
  X(void, glMaterialf, (GLenum face, GLenum pname, GLfloat param)) \
  X(void, glMaterialfv, (GLenum face, GLenum pname, const GLfloat* params)) \
  X(void, glMateriali, (GLenum face, GLenum pname, GLint param)) \
  X(void, glMaterialiv, (GLenum face, GLenum pname, const GLint* params)) \
  X(void, glMatrixMode, (GLenum mode)) \
  X(void, glMultMatrixd, (const GLdouble* m)) \
  X(void, glMultMatrixf, (const GLfloat* m)) \
  X(void, glNewList, (GLuint list, GLenum mode)) \
  X(void, glNormal3b, (GLbyte nx, GLbyte ny, GLbyte nz)) \
  X(void, glNormal3d, (GLdouble nx, GLdouble ny, GLdouble nz)) \
  X(void, glNormal3f, (GLfloat nx, GLfloat ny, GLfloat nz)) \
  X(void, glNormal3fv, (const GLfloat* v)) \
  X(void, glNormal3i, (GLint nx, GLint ny, GLint nz)) \
  X(void, glNormal3s, (GLshort nx, GLshort ny, GLshort nz)) \
  X(void, glNormalPointer, (GLenum type, GLsizei stride, const GLvoid* pointer)) \
  X(void, glOrtho, (GLdouble left, GLdouble right, GLdouble bottom, GLdouble top, GLdouble zNear, GLdouble zFar)) \
  X(void, glPassThrough, (GLfloat token)) \
  X(void, glPixelMapfv, (GLenum map, GLsizei mapsize, const GLfloat* values)) \
  X(void, glPixelStoref, (GLenum pname, GLfloat param)) \
  X(void, glPixelStorei, (GLenum pname, GLint param)) \
  X(void, glPixelTransferf, (GLenum pname, GLfloat param)) \
  X(void, glPixelTransferi, (GLenum pname, GLint param)) \
  X(void, glPixelZoom, (GLfloat xfactor, GLfloat yfactor)) \
  X(void, glPointSize, (GLfloat size)) \
  X(void, glPolygonMode, (GLenum face, GLenum mode)) \
  X(void, glPolygonOffset, (GLfloat factor, GLfloat units)) \
  X(void, glPolygonStipple, (const GLubyte* mask)) \
  X(void, glPopAttrib, ()) \
  X(void, glPopClientAttrib, ()) \
  X(void, glPopMatrix, ()) \
  X(void, glPopName, ()) \
  X(void, glPrioritizeTextures, (GLsizei n, const GLuint* textures, const GLclampf* priorities)) \
  X(void, glPushAttrib, (GLbitfield mask)) \
  X(void, glPushClientAttrib, (GLbitfield mask)) \
  X(void, glPushMatrix, ()) \
  X(void, glPushName, (GLuint name)) \
  X(void, glRasterPos2f, (GLfloat x, GLfloat y)) \
  X(void, glRasterPos2i, (GLint x, GLint y)) \
  X(void, glRasterPos3f, (GLfloat x, GLfloat y, GLfloat z)) \
  X(void, glRasterPos3fv, (const GLfloat* v)) \
  X(void, glRasterPos4f, (GLfloat x, GLfloat y, GLfloat z, GLfloat w)) \
  X(void, glReadBuffer, (GLenum mode)) \
  X(void, glReadPixels, (GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, GLvoid* pixels)) \
  X(void, glRectf, (GLfloat x1, GLfloat y1, GLfloat x2, GLfloat y2)) \
  X(void, glRecti, (GLint x1, GLint y1, GLint x2, GLint y2)) \
  X(GLint, glRenderMode, (GLenum mode)) \
  X(void, glRotated, (GLdouble angle, GLdouble x, GLdouble y, GLdouble z)) \
  X(void, glRotatef, (GLfloat angle, GLfloat x, GLfloat y, GLfloat z)) \
  X(void, glScaled, (GLdouble x, GLdouble y, GLdouble z)) \
  X(void, glScalef, (GLfloat x, GLfloat y, GLfloat z)) \
  X(void, glScissor, (GLint x, GLint y, GLsizei width, GLsizei height)) \
  X(void, glSelectBuffer, (GLsizei size, GLuint* buffer)) \
  X(void, glShadeModel, (GLenum mode)) \
  X(void, glStencilFunc, (GLenum func, GLint ref, GLuint mask)) \
  X(void, glStencilMask, (GLuint mask)) \
  X(void, glStencilOp, (GLenum fail, GLenum zfail, GLenum zpass)) \
  X(void, glTexCoord1f, (GLfloat s)) \
  X(void, glTexCoord2d, (GLdouble s, GLdouble t)) \
  X(void, glTexCoord2f, (GLfloat s, GLfloat t)) \
  X(void, glTexCoord2fv, (const GLfloat* v)) \
  X(void, glTexCoord2i, (GLint s, GLint t)) \
  X(void, glTexCoord3f, (GLfloat s, GLfloat t, GLfloat r)) \
  X(void, glTexCoord3fv, (const GLfloat* v)) \
  X(void, glTexCoord4f, (GLfloat s, GLfloat t, GLfloat r, GLfloat q)) \
  X(void, glTexCoord4fv, (const GLfloat* v)) \
  X(void, glTexCoordPointer, (GLint size, GLenum type, GLsizei stride, const GLvoid* pointer)) \
  X(void, glTexEnvf, (GLenum target, GLenum pname, GLfloat param)) \
  X(void, glTexEnvfv, (GLenum target, GLenum pname, const GLfloat* params)) \
  X(void, glTexEnvi, (GLenum target, GLenum pname, GLint param)) \
  X(void, glTexEnviv, (GLenum target, GLenum pname, const GLint* params)) \
  X(void, glTexGend, (GLenum coord, GLenum pname, GLdouble param)) \
  X(void, glTexGenf, (GLenum coord, GLenum pname, GLfloat param)) \
  X(void, glTexGenfv, (GLenum coord, GLenum pname, const GLfloat* params)) \
  X(void, glTexGeni, (GLenum coord, GLenum pname, GLint param)) \
  X(void, glTexGeniv, (GLenum coord, GLenum pname, const GLint* params)) \
  X(void, glTexImage1D, (GLenum target, GLint level, GLint internalformat, GLsizei width, GLint border, GLenum format, GLenum type, const GLvoid* pixels)) \
  X(void, glTexImage2D, (GLenum target, GLint level, GLint internalformat, GLsizei width, GLsizei height, GLint border, GLenum format, GLenum type, const GLvoid* pixels)) \
  X(void, glTexParameterf, (GLenum target, GLenum pname, GLfloat param)) \
  X(void, glTexParameterfv, (GLenum target, GLenum pname, const GLfloat* params)) \
  X(void, glTexParameteri, (GLenum target, GLenum pname, GLint param)) \
  X(void, glTexParameteriv, (GLenum target, GLenum pname, const GLint* params)) \
  X(void, glTexSubImage1D, (GLenum target, GLint level, GLint xoffset, GLsizei width, GLenum format, GLenum type, const GLvoid* pixels)) \
  X(void, glTexSubImage2D, (GLenum target, GLint level, GLint xoffset, GLint yoffset, GLsizei width, GLsizei height, GLenum format, GLenum type, const GLvoid* pixels)) \
  X(void, glTranslated, (GLdouble x, GLdouble y, GLdouble z)) \
  X(void, glTranslatef, (GLfloat x, GLfloat y, GLfloat z)) \
  X(void, glVertex2d, (GLdouble x, GLdouble y)) \
  X(void, glVertex2f, (GLfloat x, GLfloat y)) \
  X(void, glVertex2fv, (const GLfloat* v)) \
  X(void, glVertex2i, (GLint x, GLint y)) \
  X(void, glVertex3d, (GLdouble x, GLdouble y, GLdouble z)) \
  X(void, glVertex3dv, (const GLdouble* v)) \
  X(void, glVertex3f, (GLfloat x, GLfloat y, GLfloat z)) \
  X(void, glVertex3fv, (const GLfloat* v)) \
  X(void, glVertex3i, (GLint x, GLint y, GLint z)) \
  X(void, glVertex4f, (GLfloat x, GLfloat y, GLfloat z, GLfloat w)) \
  X(void, glVertex4fv, (const GLfloat* v)) \
  X(void, glVertexPointer, (GLint size, GLenum type, GLsizei stride, const GLvoid* pointer)) \
  X(void, glViewport, (GLint x, GLint y, GLsizei width, GLsizei height))

// GLU, taken from the GLU library.
#define QVR_GLU_ENTRY_POINTS(X) \
  X(const GLubyte*, gluErrorString, (GLenum errCode)) \
  X(const GLubyte*, gluGetString, (GLenum name)) \
  X(void, gluOrtho2D, (GLdouble left, GLdouble right, GLdouble bottom, GLdouble top)) \
  X(void, gluPerspective, (GLdouble fovy, GLdouble aspect, GLdouble zNear, GLdouble zFar)) \
  X(void, gluPickMatrix, (GLdouble x, GLdouble y, GLdouble width, GLdouble height, GLint* viewport)) \
  X(void, gluLookAt, (GLdouble eyex, GLdouble eyey, GLdouble eyez, GLdouble centerx, GLdouble centery, GLdouble centerz, GLdouble upx, GLdouble upy, GLdouble upz)) \
  X(GLint, gluProject, (GLdouble objx, GLdouble objy, GLdouble objz, const GLdouble* modelMatrix, const GLdouble* projMatrix, const GLint* viewport, GLdouble* winx, GLdouble* winy, GLdouble* winz)) \
  X(GLint, gluUnProject, (GLdouble winx, GLdouble winy, GLdouble winz, const GLdouble* modelMatrix, const GLdouble* projMatrix, const GLint* viewport, GLdouble* objx, GLdouble* objy, GLdouble* objz)) \
  X(GLint, gluScaleImage, (GLenum format, GLint widthin, GLint heightin, GLenum typein, const void* datain, GLint widthout, GLint heightout, GLenum typeout, void* dataout)) \
  X(GLint, gluBuild1DMipmaps, (GLenum target, GLint components, GLint width, GLenum format, GLenum type, const void* data)) \
  X(GLint, gluBuild2DMipmaps, (GLenum target, GLint components, GLint width, GLint height, GLenum format, GLenum type, const void* data)) \
  X(GLUquadric*, gluNewQuadric, ()) \
  X(void, gluDeleteQuadric, (GLUquadric* state)) \
  X(void, gluQuadricNormals, (GLUquadric* quadObject, GLenum normals)) \
  X(void, gluQuadricTexture, (GLUquadric* quadObject, GLboolean textureCoords)) \
  X(void, gluQuadricOrientation, (GLUquadric* quadObject, GLenum orientation)) \
  X(void, gluQuadricDrawStyle, (GLUquadric* quadObject, GLenum drawStyle)) \
  X(void, gluCylinder, (GLUquadric* qobj, GLdouble baseRadius, GLdouble topRadius, GLdouble height, GLint slices, GLint stacks)) \
  X(void, gluDisk, (GLUquadric* qobj, GLdouble innerRadius, GLdouble outerRadius, GLint slices, GLint loops)) \
  X(void, gluPartialDisk, (GLUquadric* qobj, GLdouble innerRadius, GLdouble outerRadius, GLint slices, GLint loops, GLdouble startAngle, GLdouble sweepAngle)) \
  X(void, gluSphere, (GLUquadric* qobj, GLdouble radius, GLint slices, GLint stacks)) \
  X(GLUtesselator*, gluNewTess, ()) \
  X(void, gluDeleteTess, (GLUtesselator* tess)) \
  X(void, gluTessBeginPolygon, (GLUtesselator* tess, void* polygon_data)) \
  X(void, gluTessBeginContour, (GLUtesselator* tess)) \
  X(void, gluTessVertex, (GLUtesselator* tess, GLdouble* coords, void* data)) \
  X(void, gluTessEndContour, (GLUtesselator* tess)) \
  X(void, gluTessEndPolygon, (GLUtesselator* tess)) \
  X(void, gluTessProperty, (GLUtesselator* tess, GLenum which, GLdouble value)) \
  X(void, gluTessNormal, (GLUtesselator* tess, GLdouble x, GLdouble y, GLdouble z)) \
  X(void, gluTessCallback, (GLUtesselator* tess, GLenum which, void (*fn)())) \
  X(GLUnurbs*, gluNewNurbsRenderer, ()) \
  X(void, gluDeleteNurbsRenderer, (GLUnurbs* nobj)) \
  X(void, gluBeginCurve, (GLUnurbs* nobj)) \
  X(void, gluEndCurve, (GLUnurbs* nobj)) \
  X(void, gluNurbsCurve, (GLUnurbs* nobj, GLint nknots, GLfloat* knot, GLint stride, GLfloat* ctlarray, GLint order, GLenum type)) \
  X(void, gluBeginSurface, (GLUnurbs* nobj)) \
  X(void, gluEndSurface, (GLUnurbs* nobj)) \
  X(void, gluNurbsSurface, (GLUnurbs* nobj, GLint sknot_count, GLfloat* sknot, GLint tknot_count, GLfloat* tknot, GLint s_stride, GLint t_stride, GLfloat* ctlarray, GLint sorder, GLint torder, GLenum type)) \
  X(void, gluNurbsProperty, (GLUnurbs* nobj, GLenum property, GLfloat value)) \
  X(void, gluNurbsCallback, (GLUnurbs* nobj, GLenum which, void (*fn)()))

// Everything newer than OpenGL 1.1, fetched through the context's proc-address call.
#define QVR_GL_EXTENSION_ENTRY_POINTS(X) \
  /* OpenGL 1.2 and its imaging subset */ \
  X(void, glDrawRangeElements, (GLenum mode, GLuint start, GLuint end, GLsizei count, GLenum type, const GLvoid* indices)) \
  X(void, glTexImage3D, (GLenum target, GLint level, GLint internalformat, GLsizei width, GLsizei height, GLsizei depth, GLint border, GLenum format, GLenum type, const GLvoid* pixels)) \
  X(void, glTexSubImage3D, (GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint zoffset, GLsizei width, GLsizei height, GLsizei depth, GLenum format, GLenum type, const GLvoid* pixels)) \
  X(void, glCopyTexSubImage3D, (GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint zoffset, GLint x, GLint y, GLsizei width, GLsizei height)) \
  X(void, glBlendColor, (GLclampf red, GLclampf green, GLclampf blue, GLclampf alpha)) \
  X(void, glBlendEquation, (GLenum mode)) \
  X(void, glColorTable, (GLenum target, GLenum internalformat, GLsizei width, GLenum format, GLenum type, const GLvoid* table)) \
  X(void, glColorTableParameterfv, (GLenum target, GLenum pname, const GLfloat* params)) \
  X(void, glColorTableParameteriv, (GLenum target, GLenum pname, const GLint* params)) \
  X(void, glCopyColorTable, (GLenum target, GLenum internalformat, GLint x, GLint y, GLsizei width)) \
  X(void, glGetColorTable, (GLenum target, GLenum format, GLenum type, GLvoid* table)) \
  X(void, glGetColorTableParameterfv, (GLenum target, GLenum pname, GLfloat* params)) \
  X(void, glGetColorTableParameteriv, (GLenum target, GLenum pname, GLint* params)) \
  X(void, glColorSubTable, (GLenum target, GLsizei start, GLsizei count, GLenum format, GLenum type, const GLvoid* data)) \
  X(void, glCopyColorSubTable, (GLenum target, GLsizei start, GLint x, GLint y, GLsizei width)) \
  X(void, glConvolutionFilter1D, (GLenum target, GLenum internalformat, GLsizei width, GLenum format, GLenum type, const GLvoid* image)) \
  X(void, glConvolutionFilter2D, (GLenum target, GLenum internalformat, GLsizei width, GLsizei height, GLenum format, GLenum type, const GLvoid* image)) \
  X(void, glConvolutionParameterf, (GLenum target, GLenum pname, GLfloat params)) \
  X(void, glConvolutionParameterfv, (GLenum target, GLenum pname, const GLfloat* params)) \
  X(void, glConvolutionParameteri, (GLenum target, GLenum pname, GLint params)) \
  X(void, glConvolutionParameteriv, (GLenum target, GLenum pname, const GLint* params)) \
  X(void, glCopyConvolutionFilter1D, (GLenum target, GLenum internalformat, GLint x, GLint y, GLsizei width)) \
  X(void, glCopyConvolutionFilter2D, (GLenum target, GLenum internalformat, GLint x, GLint y, GLsizei width, GLsizei height)) \
  X(void, glGetConvolutionFilter, (GLenum target, GLenum format, GLenum type, GLvoid* image)) \
  X(void, glGetConvolutionParameterfv, (GLenum target, GLenum pname, GLfloat* params)) \
  X(void, glGetConvolutionParameteriv, (GLenum target, GLenum pname, GLint* params)) \
  X(void, glGetSeparableFilter, (GLenum target, GLenum format, GLenum type, GLvoid* row, GLvoid* column, GLvoid* span)) \
  X(void, glSeparableFilter2D, (GLenum target, GLenum internalformat, GLsizei width, GLsizei height, GLenum format, GLenum type, const GLvoid* row, const GLvoid* column)) \
  X(void, glGetHistogram, (GLenum target, GLboolean reset, GLenum format, GLenum type, GLvoid* values)) \
  X(void, glGetHistogramParameterfv, (GLenum target, GLenum pname, GLfloat* params)) \
  X(void, glGetHistogramParameteriv, (GLenum target, GLenum pname, GLint* params)) \
  X(void, glGetMinmax, (GLenum target, GLboolean reset, GLenum format, GLenum type, GLvoid* values)) \
  X(void, glGetMinmaxParameterfv, (GLenum target, GLenum pname, GLfloat* params)) \
  X(void, glGetMinmaxParameteriv, (GLenum target, GLenum pname, GLint* params)) \
  X(void, glHistogram, (GLenum target, GLsizei width, GLenum internalformat, GLboolean sink)) \
  X(void, glMinmax, (GLenum target, GLenum internalformat, GLboolean sink)) \
  X(void, glResetHistogram, (GLenum target)) \
  X(void, glResetMinmax, (GLenum target)) \
  /* GL_ARB_multitexture */ \
  X(void, glActiveTextureARB, (GLenum texture)) \
  X(void, glClientActiveTextureARB, (GLenum texture)) \
  X(void, glMultiTexCoord1dARB, (GLenum target, GLdouble s)) \
  X(void, glMultiTexCoord1dvARB, (GLenum target, const GLdouble* v)) \
  X(void, glMultiTexCoord1fARB, (GLenum target, GLfloat s)) \
  X(void, glMultiTexCoord1fvARB, (GLenum target, const GLfloat* v)) \
  X(void, glMultiTexCoord1iARB, (GLenum target, GLint s)) \
  X(void, glMultiTexCoord1ivARB, (GLenum target, const GLint* v)) \
  X(void, glMultiTexCoord1sARB, (GLenum target, GLshort s)) \
  X(void, glMultiTexCoord1svARB, (GLenum target, const GLshort* v)) \
  X(void, glMultiTexCoord2dARB, (GLenum target, GLdouble s, GLdouble t)) \
  X(void, glMultiTexCoord2dvARB, (GLenum target, const GLdouble* v)) \
  X(void, glMultiTexCoord2fARB, (GLenum target, GLfloat s, GLfloat t)) \
  X(void, glMultiTexCoord2fvARB, (GLenum target, const GLfloat* v)) \
  X(void, glMultiTexCoord2iARB, (GLenum target, GLint s, GLint t)) \
  X(void, glMultiTexCoord2ivARB, (GLenum target, const GLint* v)) \
  X(void, glMultiTexCoord2sARB, (GLenum target, GLshort s, GLshort t)) \
  X(void, glMultiTexCoord2svARB, (GLenum target, const GLshort* v)) \
  X(void, glMultiTexCoord3dARB, (GLenum target, GLdouble s, GLdouble t, GLdouble r)) \
  X(void, glMultiTexCoord3dvARB, (GLenum target, const GLdouble* v)) \
  X(void, glMultiTexCoord3fARB, (GLenum target, GLfloat s, GLfloat t, GLfloat r)) \
  X(void, glMultiTexCoord3fvARB, (GLenum target, const GLfloat* v)) \
  X(void, glMultiTexCoord3iARB, (GLenum target, GLint s, GLint t, GLint r)) \
  X(void, glMultiTexCoord3ivARB, (GLenum target, const GLint* v)) \
  X(void, glMultiTexCoord3sARB, (GLenum target, GLshort s, GLshort t, GLshort r)) \
  X(void, glMultiTexCoord3svARB, (GLenum target, const GLshort* v)) \
  X(void, glMultiTexCoord4dARB, (GLenum target, GLdouble s, GLdouble t, GLdouble r, GLdouble q)) \
  X(void, glMultiTexCoord4dvARB, (GLenum target, const GLdouble* v)) \
  X(void, glMultiTexCoord4fARB, (GLenum target, GLfloat s, GLfloat t, GLfloat r, GLfloat q)) \
  X(void, glMultiTexCoord4fvARB, (GLenum target, const GLfloat* v)) \
  X(void, glMultiTexCoord4iARB, (GLenum target, GLint s, GLint t, GLint r, GLint q)) \
  X(void, glMultiTexCoord4ivARB, (GLenum target, const GLint* v)) \
  X(void, glMultiTexCoord4sARB, (GLenum target, GLshort s, GLshort t, GLshort r, GLshort q)) \
  X(void, glMultiTexCoord4svARB, (GLenum target, const GLshort* v)) \
  /* GL_ARB_transpose_matrix */ \
  X(void, glLoadTransposeMatrixfARB, (const GLfloat* m)) \
  X(void, glLoadTransposeMatrixdARB, (const GLdouble* m)) \
  X(void, glMultTransposeMatrixfARB, (const GLfloat* m)) \
  X(void, glMultTransposeMatrixdARB, (const GLdouble* m)) \
  /* GL_ARB_vertex_blend, GL_ARB_matrix_palette */ \
  X(void, glWeightbvARB, (GLint size, const GLbyte* weights)) \
  X(void, glWeightsvARB, (GLint size, const GLshort* weights)) \
  X(void, glWeightivARB, (GLint size, const GLint* weights)) \
  X(void, glWeightfvARB, (GLint size, const GLfloat* weights)) \
  X(void, glWeightdvARB, (GLint size, const GLdouble* weights)) \
  X(void, glWeightubvARB, (GLint size, const GLubyte* weights)) \
  X(void, glWeightusvARB, (GLint size, const GLushort* weights)) \
  X(void, glWeightuivARB, (GLint size, const GLuint* weights)) \
  X(void, glWeightPointerARB, (GLint size, GLenum type, GLsizei stride, const GLvoid* pointer)) \
  X(void, glVertexBlendARB, (GLint count)) \
  X(void, glCurrentPaletteMatrixARB, (GLint index)) \
  X(void, glMatrixIndexubvARB, (GLint size, const GLubyte* indices)) \
  X(void, glMatrixIndexusvARB, (GLint size, const GLushort* indices)) \
  X(void, glMatrixIndexuivARB, (GLint size, const GLuint* indices)) \
  X(void, glMatrixIndexPointerARB, (GLint size, GLenum type, GLsizei stride, const GLvoid* pointer)) \
  /* point parameters */ \
  X(void, glPointParameterfARB, (GLenum pname, GLfloat param)) \
  X(void, glPointParameterfvARB, (GLenum pname, const GLfloat* params)) \
  X(void, glPointParameterfEXT, (GLenum pname, GLfloat param)) \
  X(void, glPointParameterfvEXT, (GLenum pname, const GLfloat* params)) \
  /* GL_ARB_vertex_program, GL_ARB_fragment_program */ \
  X(void, glVertexAttrib1fARB, (GLuint index, GLfloat x)) \
  X(void, glVertexAttrib1fvARB, (GLuint index, const GLfloat* v)) \
  X(void, glVertexAttrib2fARB, (GLuint index, GLfloat x, GLfloat y)) \
  X(void, glVertexAttrib2fvARB, (GLuint index, const GLfloat* v)) \
  X(void, glVertexAttrib3fARB, (GLuint index, GLfloat x, GLfloat y, GLfloat z)) \
  X(void, glVertexAttrib3fvARB, (GLuint index, const GLfloat* v)) \
  X(void, glVertexAttrib4fARB, (GLuint index, GLfloat x, GLfloat y, GLfloat z, GLfloat w)) \
  X(void, glVertexAttrib4fvARB, (GLuint index, const GLfloat* v)) \
  X(void, glVertexAttrib4ubvARB, (GLuint index, const GLubyte* v)) \
  X(void, glVertexAttrib4NubvARB, (GLuint index, const GLubyte* v)) \
  X(void, glVertexAttribPointerARB, (GLuint index, GLint size, GLenum type, GLboolean normalized, GLsizei stride, const GLvoid* pointer)) \
  X(void, glEnableVertexAttribArrayARB, (GLuint index)) \
  X(void, glDisableVertexAttribArrayARB, (GLuint index)) \
  X(void, glProgramStringARB, (GLenum target, GLenum format, GLsizei len, const GLvoid* string)) \
  X(void, glBindProgramARB, (GLenum target, GLuint program)) \
  X(void, glDeleteProgramsARB, (GLsizei n, const GLuint* programs)) \
  X(void, glGenProgramsARB, (GLsizei n, GLuint* programs)) \
  X(void, glProgramEnvParameter4fARB, (GLenum target, GLuint index, GLfloat x, GLfloat y, GLfloat z, GLfloat w)) \
  X(void, glProgramEnvParameter4fvARB, (GLenum target, GLuint index, const GLfloat* params)) \
  X(void, glProgramLocalParameter4fARB, (GLenum target, GLuint index, GLfloat x, GLfloat y, GLfloat z, GLfloat w)) \
  X(void, glProgramLocalParameter4fvARB, (GLenum target, GLuint index, const GLfloat* params)) \
  X(void, glGetProgramEnvParameterfvARB, (GLenum target, GLuint index, GLfloat* params)) \
  X(void, glGetProgramLocalParameterfvARB, (GLenum target, GLuint index, GLfloat* params)) \
  X(void, glGetProgramivARB, (GLenum target, GLenum pname, GLint* params)) \
  X(void, glGetProgramStringARB, (GLenum target, GLenum pname, GLvoid* string)) \
  X(void, glGetVertexAttribfvARB, (GLuint index, GLenum pname, GLfloat* params)) \
  X(void, glGetVertexAttribivARB, (GLuint index, GLenum pname, GLint* params)) \
  X(void, glGetVertexAttribPointervARB, (GLuint index, GLenum pname, GLvoid** pointer)) \
  X(GLboolean, glIsProgramARB, (GLuint program)) \
  /* GL_ARB_vertex_buffer_object, GL_ARB_pixel_buffer_object */ \
  X(void, glBindBufferARB, (GLenum target, GLuint buffer)) \
  X(void, glDeleteBuffersARB, (GLsizei n, const GLuint* buffers)) \
  X(void, glGenBuffersARB, (GLsizei n, GLuint* buffers)) \
  X(GLboolean, glIsBufferARB, (GLuint buffer)) \
  X(void, glBufferDataARB, (GLenum target, GLsizeiptrARB size, const GLvoid* data, GLenum usage)) \
  X(void, glBufferSubDataARB, (GLenum target, GLintptrARB offset, GLsizeiptrARB size, const GLvoid* data)) \
  X(void, glGetBufferSubDataARB, (GLenum target, GLintptrARB offset, GLsizeiptrARB size, GLvoid* data)) \
  X(GLvoid*, glMapBufferARB, (GLenum target, GLenum access)) \
  X(GLboolean, glUnmapBufferARB, (GLenum target)) \
  X(void, glGetBufferParameterivARB, (GLenum target, GLenum pname, GLint* params)) \
  X(void, glGetBufferPointervARB, (GLenum target, GLenum pname, GLvoid** params)) \
  /* GL_ARB_shader_objects, GL_ARB_vertex_shader, GL_ARB_fragment_shader */ \
  X(void, glDeleteObjectARB, (GLhandleARB obj)) \
  X(GLhandleARB, glGetHandleARB, (GLenum pname)) \
  X(void, glDetachObjectARB, (GLhandleARB containerObj, GLhandleARB attachedObj)) \
  X(GLhandleARB, glCreateShaderObjectARB, (GLenum shaderType)) \
  X(void, glShaderSourceARB, (GLhandleARB shaderObj, GLsizei count, const GLcharARB** string, const GLint* length)) \
  X(void, glCompileShaderARB, (GLhandleARB shaderObj)) \
  X(GLhandleARB, glCreateProgramObjectARB, ()) \
  X(void, glAttachObjectARB, (GLhandleARB containerObj, GLhandleARB obj)) \
  X(void, glLinkProgramARB, (GLhandleARB programObj)) \
  X(void, glUseProgramObjectARB, (GLhandleARB programObj)) \
  X(void, glValidateProgramARB, (GLhandleARB programObj)) \
  X(void, glUniform1fARB, (GLint location, GLfloat v0)) \
  X(void, glUniform2fARB, (GLint location, GLfloat v0, GLfloat v1)) \
  X(void, glUniform3fARB, (GLint location, GLfloat v0, GLfloat v1, GLfloat v2)) \
  X(void, glUniform4fARB, (GLint location, GLfloat v0, GLfloat v1, GLfloat v2, GLfloat v3)) \
  X(void, glUniform1iARB, (GLint location, GLint v0)) \
  X(void, glUniform2iARB, (GLint location, GLint v0, GLint v1)) \
  X(void, glUniform3iARB, (GLint location, GLint v0, GLint v1, GLint v2)) \
  X(void, glUniform4iARB, (GLint location, GLint v0, GLint v1, GLint v2, GLint v3)) \
  X(void, glUniform1fvARB, (GLint location, GLsizei count, const GLfloat* value)) \
  X(void, glUniform2fvARB, (GLint location, GLsizei count, const GLfloat* value)) \
  X(void, glUniform3fvARB, (GLint location, GLsizei count, const GLfloat* value)) \
  X(void, glUniform4fvARB, (GLint location, GLsizei count, const GLfloat* value)) \
  X(void, glUniform1ivARB, (GLint location, GLsizei count, const GLint* value)) \
  X(void, glUniform2ivARB, (GLint location, GLsizei count, const GLint* value)) \
  X(void, glUniform3ivARB, (GLint location, GLsizei count, const GLint* value)) \
  X(void, glUniform4ivARB, (GLint location, GLsizei count, const GLint* value)) \
  X(void, glUniformMatrix2fvARB, (GLint location, GLsizei count, GLboolean transpose, const GLfloat* value)) \
  X(void, glUniformMatrix3fvARB, (GLint location, GLsizei count, GLboolean transpose, const GLfloat* value)) \
  X(void, glUniformMatrix4fvARB, (GLint location, GLsizei count, GLboolean transpose, const GLfloat* value)) \
  X(void, glGetObjectParameterfvARB, (GLhandleARB obj, GLenum pname, GLfloat* params)) \
  X(void, glGetObjectParameterivARB, (GLhandleARB obj, GLenum pname, GLint* params)) \
  X(void, glGetInfoLogARB, (GLhandleARB obj, GLsizei maxLength, GLsizei* length, GLcharARB* infoLog)) \
  X(void, glGetAttachedObjectsARB, (GLhandleARB containerObj, GLsizei maxCount, GLsizei* count, GLhandleARB* obj)) \
  X(GLint, glGetUniformLocationARB, (GLhandleARB programObj, const GLcharARB* name)) \
  X(void, glGetActiveUniformARB, (GLhandleARB programObj, GLuint index, GLsizei maxLength, GLsizei* length, GLint* size, GLenum* type, GLcharARB* name)) \
  X(void, glGetUniformfvARB, (GLhandleARB programObj, GLint location, GLfloat* params)) \
  X(void, glGetUniformivARB, (GLhandleARB programObj, GLint location, GLint* params)) \
  X(void, glGetShaderSourceARB, (GLhandleARB obj, GLsizei maxLength, GLsizei* length, GLcharARB* source)) \
  X(void, glBindAttribLocationARB, (GLhandleARB programObj, GLuint index, const GLcharARB* name)) \
  X(void, glGetActiveAttribARB, (GLhandleARB programObj, GLuint index, GLsizei maxLength, GLsizei* length, GLint* size, GLenum* type, GLcharARB* name)) \
  X(GLint, glGetAttribLocationARB, (GLhandleARB programObj, const GLcharARB* name)) \
  /* GL_ARB_occlusion_query */ \
  X(void, glGenQueriesARB, (GLsizei n, GLuint* ids)) \
  X(void, glDeleteQueriesARB, (GLsizei n, const GLuint* ids)) \
  X(GLboolean, glIsQueryARB, (GLuint id)) \
  X(void, glBeginQueryARB, (GLenum target, GLuint id)) \
  X(void, glEndQueryARB, (GLenum target)) \
  X(void, glGetQueryivARB, (GLenum target, GLenum pname, GLint* params)) \
  X(void, glGetQueryObjectivARB, (GLuint id, GLenum pname, GLint* params)) \
  X(void, glGetQueryObjectuivARB, (GLuint id, GLenum pname, GLuint* params)) \
  /* draw buffers */ \
  X(void, glDrawBuffersARB, (GLsizei n, const GLenum* bufs)) \
  X(void, glDrawBuffersATI, (GLsizei n, const GLenum* bufs)) \
  /* GL_ARB_texture_compression */ \
  X(void, glCompressedTexImage3DARB, (GLenum target, GLint level, GLenum internalformat, GLsizei width, GLsizei height, GLsizei depth, GLint border, GLsizei imageSize, const GLvoid* data)) \
  X(void, glCompressedTexImage2DARB, (GLenum target, GLint level, GLenum internalformat, GLsizei width, GLsizei height, GLint border, GLsizei imageSize, const GLvoid* data)) \
  X(void, glCompressedTexImage1DARB, (GLenum target, GLint level, GLenum internalformat, GLsizei width, GLint border, GLsizei imageSize, const GLvoid* data)) \
  X(void, glCompressedTexSubImage3DARB, (GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint zoffset, GLsizei width, GLsizei height, GLsizei depth, GLenum format, GLsizei imageSize, const GLvoid* data)) \
  X(void, glCompressedTexSubImage2DARB, (GLenum target, GLint level, GLint xoffset, GLint yoffset, GLsizei width, GLsizei height, GLenum format, GLsizei imageSize, const GLvoid* data)) \
  X(void, glCompressedTexSubImage1DARB, (GLenum target, GLint level, GLint xoffset, GLsizei width, GLenum format, GLsizei imageSize, const GLvoid* data)) \
  X(void, glGetCompressedTexImageARB, (GLenum target, GLint level, GLvoid* img)) \
  /* GL_ARB_multisample */ \
  X(void, glSampleCoverageARB, (GLclampf value, GLboolean invert)) \
  /* EXT texture calls */ \
  X(void, glTexImage3DEXT, (GLenum target, GLint level, GLenum internalformat, GLsizei width, GLsizei height, GLsizei depth, GLint border, GLenum format, GLenum type, const GLvoid* pixels)) \
  X(void, glTexSubImage3DEXT, (GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint zoffset, GLsizei width, GLsizei height, GLsizei depth, GLenum format, GLenum type, const GLvoid* pixels)) \
  X(void, glCopyTexImage1DEXT, (GLenum target, GLint level, GLenum internalformat, GLint x, GLint y, GLsizei width, GLint border)) \
  X(void, glCopyTexImage2DEXT, (GLenum target, GLint level, GLenum internalformat, GLint x, GLint y, GLsizei width, GLsizei height, GLint border)) \
  X(void, glCopyTexSubImage1DEXT, (GLenum target, GLint level, GLint xoffset, GLint x, GLint y, GLsizei width)) \
  X(void, glCopyTexSubImage2DEXT, (GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint x, GLint y, GLsizei width, GLsizei height)) \
  X(void, glCopyTexSubImage3DEXT, (GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint zoffset, GLint x, GLint y, GLsizei width, GLsizei height)) \
  X(void, glGenTexturesEXT, (GLsizei n, GLuint* textures)) \
  X(void, glDeleteTexturesEXT, (GLsizei n, const GLuint* textures)) \
  X(void, glBindTextureEXT, (GLenum target, GLuint texture)) \
  X(void, glPrioritizeTexturesEXT, (GLsizei n, const GLuint* textures, const GLclampf* priorities)) \
  X(GLboolean, glAreTexturesResidentEXT, (GLsizei n, const GLuint* textures, GLboolean* residences)) \
  X(GLboolean, glIsTextureEXT, (GLuint texture)) \
  X(void, glColorTableEXT, (GLenum target, GLenum internalFormat, GLsizei width, GLenum format, GLenum type, const GLvoid* table)) \
  X(void, glColorSubTableEXT, (GLenum target, GLsizei start, GLsizei count, GLenum format, GLenum type, const GLvoid* data)) \
  X(void, glGetColorTableEXT, (GLenum target, GLenum format, GLenum type, GLvoid* data)) \
  X(void, glGetColorTableParameterivEXT, (GLenum target, GLenum pname, GLint* params)) \
  X(void, glGetColorTableParameterfvEXT, (GLenum target, GLenum pname, GLfloat* params)) \
  /* GL_EXT_secondary_color, GL_EXT_fog_coord */ \
  X(void, glSecondaryColor3bEXT, (GLbyte red, GLbyte green, GLbyte blue)) \
  X(void, glSecondaryColor3bvEXT, (const GLbyte* v)) \
  X(void, glSecondaryColor3dEXT, (GLdouble red, GLdouble green, GLdouble blue)) \
  X(void, glSecondaryColor3dvEXT, (const GLdouble* v)) \
  X(void, glSecondaryColor3fEXT, (GLfloat red, GLfloat green, GLfloat blue)) \
  X(void, glSecondaryColor3fvEXT, (const GLfloat* v)) \
  X(void, glSecondaryColor3iEXT, (GLint red, GLint green, GLint blue)) \
  X(void, glSecondaryColor3ivEXT, (const GLint* v)) \
  X(void, glSecondaryColor3sEXT, (GLshort red, GLshort green, GLshort blue)) \
  X(void, glSecondaryColor3svEXT, (const GLshort* v)) \
  X(void, glSecondaryColor3ubEXT, (GLubyte red, GLubyte green, GLubyte blue)) \
  X(void, glSecondaryColor3ubvEXT, (const GLubyte* v)) \
  X(void, glSecondaryColor3uiEXT, (GLuint red, GLuint green, GLuint blue)) \
  X(void, glSecondaryColor3uivEXT, (const GLuint* v)) \
  X(void, glSecondaryColor3usEXT, (GLushort red, GLushort green, GLushort blue)) \
  X(void, glSecondaryColor3usvEXT, (const GLushort* v)) \
  X(void, glSecondaryColorPointerEXT, (GLint size, GLenum type, GLsizei stride, const GLvoid* pointer)) \
  X(void, glFogCoordfEXT, (GLfloat coord)) \
  X(void, glFogCoordfvEXT, (const GLfloat* coord)) \
  X(void, glFogCoorddEXT, (GLdouble coord)) \
  X(void, glFogCoorddvEXT, (const GLdouble* coord)) \
  X(void, glFogCoordPointerEXT, (GLenum type, GLsizei stride, const GLvoid* pointer)) \
  /* compiled vertex arrays, multi-draw, polygon offset, blending, two-sided stencil */ \
  X(void, glLockArraysEXT, (GLint first, GLsizei count)) \
  X(void, glUnlockArraysEXT, ()) \
  X(void, glMultiDrawArraysEXT, (GLenum mode, const GLint* first, const GLsizei* count, GLsizei primcount)) \
  X(void, glMultiDrawElementsEXT, (GLenum mode, const GLsizei* count, GLenum type, const GLvoid* const* indices, GLsizei primcount)) \
  X(void, glPolygonOffsetEXT, (GLfloat factor, GLfloat bias)) \
  X(void, glBlendColorEXT, (GLclampf red, GLclampf green, GLclampf blue, GLclampf alpha)) \
  X(void, glBlendEquationEXT, (GLenum mode)) \
  X(void, glBlendFuncSeparateEXT, (GLenum sfactorRGB, GLenum dfactorRGB, GLenum sfactorAlpha, GLenum dfactorAlpha)) \
  X(void, glActiveStencilFaceEXT, (GLenum face)) \
  /* GL_EXT_framebuffer_object, blit and multisample */ \
  X(GLboolean, glIsRenderbufferEXT, (GLuint renderbuffer)) \
  X(void, glBindRenderbufferEXT, (GLenum target, GLuint renderbuffer)) \
  X(void, glDeleteRenderbuffersEXT, (GLsizei n, const GLuint* renderbuffers)) \
  X(void, glGenRenderbuffersEXT, (GLsizei n, GLuint* renderbuffers)) \
  X(void, glRenderbufferStorageEXT, (GLenum target, GLenum internalformat, GLsizei width, GLsizei height)) \
  X(void, glGetRenderbufferParameterivEXT, (GLenum target, GLenum pname, GLint* params)) \
  X(GLboolean, glIsFramebufferEXT, (GLuint framebuffer)) \
  X(void, glBindFramebufferEXT, (GLenum target, GLuint framebuffer)) \
  X(void, glDeleteFramebuffersEXT, (GLsizei n, const GLuint* framebuffers)) \
  X(void, glGenFramebuffersEXT, (GLsizei n, GLuint* framebuffers)) \
  X(GLenum, glCheckFramebufferStatusEXT, (GLenum target)) \
  X(void, glFramebufferTexture1DEXT, (GLenum target, GLenum attachment, GLenum textarget, GLuint texture, GLint level)) \
  X(void, glFramebufferTexture2DEXT, (GLenum target, GLenum attachment, GLenum textarget, GLuint texture, GLint level)) \
  X(void, glFramebufferTexture3DEXT, (GLenum target, GLenum attachment, GLenum textarget, GLuint texture, GLint level, GLint zoffset)) \
  X(void, glFramebufferRenderbufferEXT, (GLenum target, GLenum attachment, GLenum renderbuffertarget, GLuint renderbuffer)) \
  X(void, glGetFramebufferAttachmentParameterivEXT, (GLenum target, GLenum attachment, GLenum pname, GLint* params)) \
  X(void, glGenerateMipmapEXT, (GLenum target)) \
  X(void, glBlitFramebufferEXT, (GLint srcX0, GLint srcY0, GLint srcX1, GLint srcY1, GLint dstX0, GLint dstY0, GLint dstX1, GLint dstY1, GLbitfield mask, GLenum filter)) \
  X(void, glRenderbufferStorageMultisampleEXT, (GLenum target, GLsizei samples, GLenum internalformat, GLsizei width, GLsizei height)) \
  X(void, glRenderbufferStorageMultisampleCoverageNV, (GLenum target, GLsizei coverageSamples, GLsizei colorSamples, GLenum internalformat, GLsizei width, GLsizei height)) \
  /* GL_NV_fence */ \
  X(void, glGenFencesNV, (GLsizei n, GLuint* fences)) \
  X(void, glDeleteFencesNV, (GLsizei n, const GLuint* fences)) \
  X(void, glSetFenceNV, (GLuint fence, GLenum condition)) \
  X(GLboolean, glTestFenceNV, (GLuint fence)) \
  X(void, glFinishFenceNV, (GLuint fence)) \
  X(GLboolean, glIsFenceNV, (GLuint fence)) \
  X(void, glGetFenceivNV, (GLuint fence, GLenum pname, GLint* params)) \
  /* GL_NV_register_combiners */ \
  X(void, glCombinerParameterfvNV, (GLenum pname, const GLfloat* params)) \
  X(void, glCombinerParameterfNV, (GLenum pname, GLfloat param)) \
  X(void, glCombinerParameterivNV, (GLenum pname, const GLint* params)) \
  X(void, glCombinerParameteriNV, (GLenum pname, GLint param)) \
  X(void, glCombinerInputNV, (GLenum stage, GLenum portion, GLenum variable, GLenum input, GLenum mapping, GLenum componentUsage)) \
  X(void, glCombinerOutputNV, (GLenum stage, GLenum portion, GLenum abOutput, GLenum cdOutput, GLenum sumOutput, GLenum scale, GLenum bias, GLboolean abDotProduct, GLboolean cdDotProduct, GLboolean muxSum)) \
  X(void, glFinalCombinerInputNV, (GLenum variable, GLenum input, GLenum mapping, GLenum componentUsage)) \
  X(void, glGetCombinerInputParameterfvNV, (GLenum stage, GLenum portion, GLenum variable, GLenum pname, GLfloat* params)) \
  X(void, glGetCombinerInputParameterivNV, (GLenum stage, GLenum portion, GLenum variable, GLenum pname, GLint* params)) \
  X(void, glGetCombinerOutputParameterfvNV, (GLenum stage, GLenum portion, GLenum pname, GLfloat* params)) \
  X(void, glGetCombinerOutputParameterivNV, (GLenum stage, GLenum portion, GLenum pname, GLint* params)) \
  X(void, glGetFinalCombinerInputParameterfvNV, (GLenum variable, GLenum pname, GLfloat* params)) \
  X(void, glGetFinalCombinerInputParameterivNV, (GLenum variable, GLenum pname, GLint* params)) \
  /* GL_NV_vertex_array_range */ \
  X(void, glFlushVertexArrayRangeNV, ()) \
  X(void, glVertexArrayRangeNV, (GLsizei length, const GLvoid* pointer)) \
  X(void*, wglAllocateMemoryNV, (GLsizei size, GLfloat readfreq, GLfloat writefreq, GLfloat priority)) \
  X(void, wglFreeMemoryNV, (void* pointer)) \
  /* GL_NV_vertex_program */ \
  X(GLboolean, glAreProgramsResidentNV, (GLsizei n, const GLuint* programs, GLboolean* residences)) \
  X(void, glBindProgramNV, (GLenum target, GLuint id)) \
  X(void, glDeleteProgramsNV, (GLsizei n, const GLuint* programs)) \
  X(void, glExecuteProgramNV, (GLenum target, GLuint id, const GLfloat* params)) \
  X(void, glGenProgramsNV, (GLsizei n, GLuint* programs)) \
  X(void, glGetProgramParameterfvNV, (GLenum target, GLuint index, GLenum pname, GLfloat* params)) \
  X(void, glGetProgramivNV, (GLuint id, GLenum pname, GLint* params)) \
  X(void, glGetProgramStringNV, (GLuint id, GLenum pname, GLubyte* program)) \
  X(void, glGetTrackMatrixivNV, (GLenum target, GLuint address, GLenum pname, GLint* params)) \
  X(void, glGetVertexAttribfvNV, (GLuint index, GLenum pname, GLfloat* params)) \
  X(void, glGetVertexAttribivNV, (GLuint index, GLenum pname, GLint* params)) \
  X(void, glGetVertexAttribPointervNV, (GLuint index, GLenum pname, GLvoid** pointer)) \
  X(GLboolean, glIsProgramNV, (GLuint id)) \
  X(void, glLoadProgramNV, (GLenum target, GLuint id, GLsizei len, const GLubyte* program)) \
  X(void, glProgramParameter4fNV, (GLenum target, GLuint index, GLfloat x, GLfloat y, GLfloat z, GLfloat w)) \
  X(void, glProgramParameter4fvNV, (GLenum target, GLuint index, const GLfloat* v)) \
  X(void, glProgramParameters4fvNV, (GLenum target, GLuint index, GLsizei count, const GLfloat* v)) \
  X(void, glRequestResidentProgramsNV, (GLsizei n, const GLuint* programs)) \
  X(void, glTrackMatrixNV, (GLenum target, GLuint address, GLenum matrix, GLenum transform)) \
  X(void, glVertexAttribPointerNV, (GLuint index, GLint fsize, GLenum type, GLsizei stride, const GLvoid* pointer)) \
  X(void, glVertexAttrib4fNV, (GLuint index, GLfloat x, GLfloat y, GLfloat z, GLfloat w)) \
  X(void, glVertexAttrib4fvNV, (GLuint index, const GLfloat* v)) \
  /* multisample and tbuffer, window hints, SGIS masks */ \
  X(void, glTbufferMask3DFX, (GLuint mask)) \
  X(void, glSampleMaskSGIS, (GLclampf value, GLboolean invert)) \
  X(void, glSamplePatternSGIS, (GLenum pattern)) \
  X(void, glTextureColorMaskSGIS, (GLboolean red, GLboolean green, GLboolean blue, GLboolean alpha)) \
  X(void, glResizeBuffersMESA, ()) \
  X(void, glAddSwapHintRectWIN, (GLint x, GLint y, GLsizei width, GLsizei height)) \
  /* GLU_EXT_nurbs_tessellator */ \
  X(void, gluNurbsCallbackDataEXT, (GLUnurbs* nurb, GLvoid* userData))

// The window-system extension entry points.
#define QVR_WGL_EXTENSION_ENTRY_POINTS(X) \
  X(const char*, wglGetExtensionsStringARB, (HDC hdc)) \
  X(BOOL, wglGetPixelFormatAttribivARB, (HDC hdc, GLint iPixelFormat, GLint iLayerPlane, GLuint nAttributes, const GLint* piAttributes, GLint* piValues)) \
  X(BOOL, wglGetPixelFormatAttribfvARB, (HDC hdc, GLint iPixelFormat, GLint iLayerPlane, GLuint nAttributes, const GLint* piAttributes, GLfloat* pfValues)) \
  X(BOOL, wglChoosePixelFormatARB, (HDC hdc, const GLint* piAttribIList, const GLfloat* pfAttribFList, GLuint nMaxFormats, GLint* piFormats, GLuint* nNumFormats)) \
  X(HPBUFFERARB, wglCreatePbufferARB, (HDC hDC, GLint iPixelFormat, GLint iWidth, GLint iHeight, const GLint* piAttribList)) \
  X(HDC, wglGetPbufferDCARB, (HPBUFFERARB hPbuffer)) \
  X(GLint, wglReleasePbufferDCARB, (HPBUFFERARB hPbuffer, HDC hDC)) \
  X(BOOL, wglDestroyPbufferARB, (HPBUFFERARB hPbuffer)) \
  X(BOOL, wglQueryPbufferARB, (HPBUFFERARB hPbuffer, GLint iAttribute, GLint* piValue)) \
  X(HANDLE, wglCreateBufferRegionARB, (HDC hDC, GLint iLayerPlane, GLuint uType)) \
  X(void, wglDeleteBufferRegionARB, (HANDLE hRegion)) \
  X(BOOL, wglSaveBufferRegionARB, (HANDLE hRegion, GLint x, GLint y, GLint width, GLint height)) \
  X(BOOL, wglRestoreBufferRegionARB, (HANDLE hRegion, GLint x, GLint y, GLint width, GLint height, GLint xSrc, GLint ySrc)) \
  X(BOOL, wglSwapIntervalEXT, (GLint interval)) \
  X(GLint, wglGetSwapIntervalEXT, ()) \
  X(BOOL, wglBindTexImageARB, (HPBUFFERARB hPbuffer, GLint iBuffer)) \
  X(BOOL, wglReleaseTexImageARB, (HPBUFFERARB hPbuffer, GLint iBuffer)) \
  X(BOOL, wglSetPbufferAttribARB, (HPBUFFERARB hPbuffer, const GLint* piAttribList))
